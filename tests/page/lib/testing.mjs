// node:test with a time limit on every test and hook. The runner's --test-timeout also bounds
// each file as a whole, and a file of many page lives takes minutes on a loaded machine, so
// that one is set high and each test and hook here gets a limit of its own: a hang then fails
// within two minutes under its own name. Tests import from here instead of node:test.
import * as nodeTest from 'node:test';

const TEST_LIMIT_MS = 120_000;

// it(name, fn) or it(name, options, fn); an options.timeout of the test's own wins.
const limitTest = (run) => (name, options, fn) =>
  typeof options === 'function' ? run(name, { timeout: TEST_LIMIT_MS }, options)
                                : run(name, { timeout: TEST_LIMIT_MS, ...options }, fn);
const limitHook = (run) => (fn, options) => run(fn, { timeout: TEST_LIMIT_MS, ...options });

export const it = limitTest(nodeTest.it);
export const before = limitHook(nodeTest.before);
export const after = limitHook(nodeTest.after);
export const beforeEach = limitHook(nodeTest.beforeEach);
export const { describe } = nodeTest;
