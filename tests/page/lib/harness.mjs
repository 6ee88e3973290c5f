// Starts the page test host and a headless Chromium for one group of browser tests.
// HULLSCOPE_BUILD names the build folder that holds page_test_host (default: ./build).
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.HULLSCOPE_BUILD || path.join(repoRoot, 'build');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The host runs in a fresh working folder with a fresh XDG_DATA_HOME.
export async function startHost() {
  const root = await mkdtemp(path.join(tmpdir(), 'hullscope-page-'));
  const dataHome = path.join(root, 'data');
  const workDir = path.join(root, 'work');
  await mkdir(dataHome);
  await mkdir(workDir);
  const proc = spawn(path.join(buildDir, 'page_test_host'), ['--port', '0'], {
    cwd: workDir,
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.once('exit', resolve));
  const lines = readline.createInterface({ input: proc.stdout });
  const log = [];
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('page_test_host printed no URL')), 10000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    exited.then((code) => reject(new Error(`page_test_host ended (${code}): ${stderr}`)));
  });
  lines.on('line', (line) => log.push(line));
  return {
    url,
    dataHome,
    workDir,
    log,
    async queueDialog(value) {
      const res = await fetch(new URL('/dialog/next', url), { method: 'POST', body: JSON.stringify(value) });
      if (res.status !== 204) throw new Error(`queueing a dialog answer failed: ${res.status}`);
    },
    async stop() {
      proc.kill('SIGTERM');
      await exited;
      await rm(root, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), 'hullscope-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1200, height: 675 },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Host, browser and one loaded page, with everything the page complained about at load.
// `initScript` runs in the page before any of its scripts.
export async function openApp({ initScript } = {}) {
  const host = await startHost();
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    await host.stop();
    throw e;
  }
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const problems = { console: [], pageErrors: [], failedRequests: [] };
  page.on('console', (m) => {
    if (m.type() !== 'error' && m.type() !== 'warning') return;
    // Chromium asks every HTTP server for a favicon on its own; the page refers to none.
    if (new URL(m.location().url || 'about:blank').pathname === '/favicon.ico') return;
    problems.console.push(`${m.type()}: ${m.text()} (${m.location().url})`);
  });
  page.on('pageerror', (e) => problems.pageErrors.push(String(e)));
  page.on('requestfailed', (r) => problems.failedRequests.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.failedRequests.push(`${r.url()}: ${r.status()}`);
  });
  if (initScript) await page.addInitScript(initScript);
  const response = await page.goto(host.url, { waitUntil: 'load' });
  return {
    page,
    host,
    response,
    problems,
    async close() {
      await browser.close();
      await host.stop();
    },
  };
}
