// A page test host started for a benchmark, on a port of its own, with its data folder.
import { spawn } from 'node:child_process';
import readline from 'node:readline';

// Resolves once the host says its address; `stop()` ends it.
export async function startHostProcess(program, dataHome, env = {}) {
  const proc = spawn(program, ['--port', '0'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  const lines = readline.createInterface({ input: proc.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    exited.then((code) => reject(new Error(`page_test_host ended (${code})`)));
  });
  lines.on('line', () => {}); // the command log is drained, never read
  return {
    pid: proc.pid,
    url,
    async stop() {
      proc.kill('SIGTERM');
      await exited;
    },
  };
}
