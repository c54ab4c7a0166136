// CPU time of processes from /proc, for the benchmarks that watch the program's process tree.
import { readFileSync } from 'node:fs';

const TICKS_PER_SECOND = 100; // USER_HZ on Linux
const bootTime = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);

const readStat = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
};

/** When the process started, in milliseconds since the epoch. */
export const processStartMs = (pid) => (bootTime + Number(readStat(pid)[19]) / TICKS_PER_SECOND) * 1000;

/** CPU time (ms) summed over `pids`; a process gone meanwhile counts nothing. */
export function cpuMs(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const fields = readStat(pid);
      total += ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS_PER_SECOND;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}
