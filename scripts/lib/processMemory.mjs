import { readFileSync } from 'node:fs';

/** Proportional set size in kB of the processes, so that the libraries they share are counted once in all. */
export function memoryKb(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      total += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}
