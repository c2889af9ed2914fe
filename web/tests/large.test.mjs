// The page in Chromium on large inputs: 512 MiB within 128 MiB of memory, and 70,000 missions (ZIP64's count).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { byName, choose, consoleText, downloadZip, env, expectedEntries, listed, openPage, runNative, scratch } from "./browser.mjs";

const MiB = 1 << 20;

// The resident memory of Chromium's renderers, as the OS counts it: the page's own memory,
// its JavaScript, its WebAssembly and the blocks it reads, whatever the browser keeps where.
function rendererMemory(browserPid) {
  let total = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, "latin1");
      const status = readFileSync(`/proc/${entry}/status`, "latin1");
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)[1]);
      if (command.includes("--type=renderer") && (parent === browserPid || descends(parent, browserPid))) {
        total += Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]) * 1024;
      }
    } catch {
      // The process ended while it was being looked at.
    }
  }
  return total;
}

function descends(pid, ancestor) {
  for (let depth = 0; pid > 1 && depth < 8; depth++) {
    if (pid === ancestor) {
      return true;
    }
    pid = Number(/^PPid:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "latin1"))[1]);
  }
  return false;
}

test("a 512 MiB input splits and saves with the page's memory grown by at most 128 MiB", { timeout: 900_000 }, async () => {
  const work = scratch();
  const input = join(work, "scenario.res");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, String(512 * MiB), "1000", "5"]);
  const native = runNative(input);
  const expected = expectedEntries(native.missions);
  native.missions.clear();
  const session = await openPage();
  try {
    const pid = session.browser.process().pid;
    const before = rendererMemory(pid);
    await choose(session, input, 600_000);
    assert.match(await consoleText(session), /Done!\n$/);
    assert.equal((await listed(session)).length, 1000);
    const entries = await downloadZip(session, 600_000);
    const after = rendererMemory(pid);
    console.log(`renderer memory: ${(before / MiB).toFixed(0)} MiB before the split, ${(after / MiB).toFixed(0)} MiB after the ZIP was saved`);
    assert.ok(after - before <= 128 * MiB, `the page's memory grew by ${((after - before) / MiB).toFixed(0)} MiB`);
    // Saved at the first click: one MISSIONS.zip, no second copy.
    assert.deepEqual(readdirSync(session.downloads), ["MISSIONS.zip"]);
    assert.deepEqual(byName(entries), byName(expected));
    assert.deepEqual(await session.errors(), []);
  } finally {
    await session.close();
    rmSync(work, { recursive: true, force: true });
  }
});

test("70,000 missions: names to almap70000.alm and a ZIP with ZIP64's count", { timeout: 300_000 }, async () => {
  const work = scratch();
  const input = join(work, "scenario.res");
  writeFileSync(input, Buffer.from("M7Rx".repeat(70_000), "latin1"));
  const native = runNative(input);
  const session = await openPage();
  try {
    await choose(session, input);
    const entries = await downloadZip(session);
    assert.equal(entries.length, 70_000);
    assert.deepEqual(byName(entries), byName(expectedEntries(native.missions)));
    assert.deepEqual(await session.errors(), []);
  } finally {
    await session.close();
    rmSync(work, { recursive: true, force: true });
  }
});
