import { createPinia } from 'pinia';
import { createApp } from 'vue';
import App from './App.vue';
import { createMessageService } from './i18n';
import { startOpeningDatabase } from './store/persistence';
import './styles/global.css';
import './styles/dialogs.css';
import './styles/markdown.css';

// The workspace loads its data when it mounts; only the database's open starts before, to run
// beside the mount.
startOpeningDatabase();
const i18n = createMessageService();
const app = createApp(App);
app.use(createPinia());
app.use(i18n);
app.mount('#app');
