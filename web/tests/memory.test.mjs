// The page's memory over the split of a 2 GiB file, in one engine: bounded by the blocks it allows in flight.
import assert from "node:assert/strict";
import { closeSync, openSync, readdirSync, readFileSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { consoleText, engine, env, listed, openPage, scratch, split, text } from "./browser.mjs";

const MiB = 1 << 20;
const GiB = 1 << 30;

// The anonymous memory of `root` and all its descendants, as the kernel counts it: the
// browser's heaps, its JavaScript, its WebAssembly and the blocks it reads, in whichever
// process; the file's own pages, in the page cache, are not anonymous.
function treeMemory(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (/^\d+$/.test(entry)) {
      try {
        // The parent is the fourth field, after the command name in parentheses.
        const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
        parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      } catch {
        // The process ended while it was being looked at.
      }
    }
  }
  const inTree = (pid) => {
    for (let depth = 0; pid > 1 && depth < 16; depth++) {
      if (pid === root) {
        return true;
      }
      pid = parents.get(pid) ?? 0;
    }
    return false;
  };
  let total = 0;
  for (const pid of parents.keys()) {
    if (inTree(pid)) {
      try {
        total += Number(/^Anonymous:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "latin1"))[1]) * 1024;
      } catch {
        // Ended meanwhile.
      }
    }
  }
  return total;
}

// Chromium and Firefox are held to 128 MiB; WebKit's figure is printed.
const LIMIT = 128 * MiB;

test(`a 2 GiB file splits with the browser's memory grown by ${engine === "webkit" ? "an amount shown" : "at most 128 MiB"}`, { timeout: 600_000 }, async () => {
  const work = scratch();
  const input = join(work, "scenario.res");
  // Sparse: three marks in 2 GiB of holes, which cost neither disk nor memory to read.
  const marks = [0, GiB, 2 * GiB - 100];
  const fd = openSync(input, "w");
  for (const at of marks) {
    writeSync(fd, Buffer.from("M7R", "latin1"), 0, 3, at);
  }
  writeSync(fd, Buffer.alloc(1), 0, 1, 2 * GiB - 1);
  closeSync(fd);
  const session = await openPage();
  try {
    // A first split starts the workers' WebAssembly and the page's lists; what is measured
    // is what the large split adds to that.
    await split(session, () => session.choose(env("TAVRELIN_SAMPLE")));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const before = treeMemory(session.pid);
    let peak = before;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, treeMemory(session.pid));
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    })();
    try {
      await split(session, () => session.choose(input), 540_000);
    } finally {
      sampling = false;
      await sampler;
    }
    const grown = peak - before;
    console.log(`${engine}: ${(before / MiB).toFixed(0)} MiB before the split, at most ${(peak / MiB).toFixed(0)} MiB during it: +${(grown / MiB).toFixed(0)} MiB`);
    assert.match(await consoleText(session), /Done!\n$/);
    assert.equal(await text(session, "#status #header"), "3 missions; 0 header bytes came before the first.");
    assert.deepEqual(await listed(session), [
      ["almap01.alm", GiB + 3],
      ["almap02.alm", GiB - 100 + 3],
      ["almap03.alm", 100],
    ]);
    if (engine !== "webkit") {
      assert.ok(grown <= LIMIT, `the browser's memory grew by ${(grown / MiB).toFixed(0)} MiB`);
    }
  } finally {
    await session.close();
    rmSync(work, { recursive: true, force: true });
  }
});
