import { createPinia } from 'pinia';
import { createApp } from 'vue';
import { createI18n } from 'vue-i18n';
import App from './App.vue';
import { messages } from './i18n/messages';
import './styles/global.css';

const i18n = createI18n({
  legacy: false,
  locale: 'zh-CN',
  fallbackLocale: 'en-US',
  messages,
});

const app = createApp(App);
app.use(createPinia());
app.use(i18n);
app.mount('#app');
