import { mount } from '@vue/test-utils';
import { Bold } from '@lucide/vue';
import { NTooltip } from 'naive-ui';
import { afterEach, describe, expect, it, vi } from 'vitest';
import IconButton from './IconButton.vue';

const tooltipTexts = () => [...document.querySelectorAll('.n-tooltip')].map((element) => element.textContent?.trim());

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the icon button', () => {
  it('puts its label and the parent attributes on the button, and its click through', async () => {
    const button = mount(IconButton, { props: { icon: Bold, label: '加粗 Ctrl+B', active: true }, attrs: { class: 'extra' } });
    const element = button.find('button');
    expect(element.attributes('aria-label')).toBe('加粗 Ctrl+B');
    expect(element.classes().sort()).toEqual(['active', 'extra', 'icon-button']);
    expect(element.find('svg').attributes('stroke-width')).toBe('1.8');
    await element.trigger('click');
    expect(button.emitted('click')).toHaveLength(1);
    button.unmount();
  });

  it('builds its tooltip only with the first hover, shows the label, and hides it when the pointer leaves', async () => {
    const button = mount(IconButton, { props: { icon: Bold, label: '加粗 Ctrl+B' }, attachTo: document.body });
    expect(button.findComponent(NTooltip).exists()).toBe(false);
    await button.find('button').trigger('mouseenter');
    expect(button.findComponent(NTooltip).exists()).toBe(true);
    await vi.waitFor(() => expect(tooltipTexts()).toEqual(['加粗 Ctrl+B']));
    await button.find('button').trigger('mouseleave');
    expect(button.findComponent(NTooltip).props('show')).toBe(false);
    button.unmount();
  });

  it('shows nothing when the pointer leaves before the delay', async () => {
    vi.useFakeTimers();
    try {
      const button = mount(IconButton, { props: { icon: Bold, label: '斜体' }, attachTo: document.body });
      await button.find('button').trigger('mouseenter');
      vi.advanceTimersByTime(50);
      await button.find('button').trigger('mouseleave');
      vi.advanceTimersByTime(500);
      expect(button.findComponent(NTooltip).props('show')).toBe(false);
      button.unmount();
    } finally {
      vi.useRealTimers();
    }
  });
});
