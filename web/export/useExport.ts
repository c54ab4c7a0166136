import { ref } from 'vue';

// The export dialog and its flow. The top bar's Export button shows the dialog through this flag.
export function useExport() {
  const exportDialogShown = ref(false);

  return { exportDialogShown };
}
