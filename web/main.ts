import { createPinia } from 'pinia';
import { createApp } from 'vue';
import App from './App.vue';
import { createMessageService } from './i18n';
import './styles/global.css';
import './styles/dialogs.css';
import './styles/markdown.css';

// Nothing is loaded before the mount: the workspace starts loading when it mounts.
const i18n = createMessageService();
const app = createApp(App);
app.use(createPinia());
app.use(i18n);
app.mount('#app');
