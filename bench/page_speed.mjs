#!/usr/bin/env node
// Times the offline page against the native tool and against the engine's own floor; prints ratios.
//
//   node bench/page_speed.mjs [--runs N] [--engine chromium|firefox|webkit] [--ways]
//
// Needs the web build (cmake --workflow --preset web), which also builds the native tool it
// compares with, and the browser. Both read the same file from /dev/shm (page cache). The
// page's time is its split, from taking the file to Done, Download and the first rows of the
// list, as the page measures it (and, apart, to the whole list); the native tool's is its
// whole run. After each split the page's Download is clicked at once, and the time until the
// page hands MISSIONS.zip to the browser is the ZIP's wait. The engine's floor is the fastest
// way found for it to deliver the file's bytes to the page, doing nothing with them: its
// stream (with its own and with a reader's buffers) and slices of 4 to 16 MiB, one or four
// at a time, on the page's thread and in a worker where the engine lets a worker read the
// file. Each page run is followed by one run of each way, and every run, the native tool's
// too, begins after the same pause: a machine that has just been reading is up to a third
// faster than one that has been idle, so ways run back to back would find it warm where the
// page does not. Each figure is the median of its runs.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = join(root, "build-web");
const which = (names) => execFileSync("sh", ["-c", names.map((name) => `command -v ${name}`).join(" || ")]).toString().trim();
process.env.TAVRELIN_ENGINE = option("--engine", process.env.TAVRELIN_ENGINE ?? "chromium");
process.env.TAVRELIN_PAGE ??= join(build, "tavrelin.html");
process.env.TAVRELIN_NATIVE ??= join(build, "native", "tavrelin");
process.env.TAVRELIN_MAKE_SCENARIO ??= join(build, "native", "make_scenario");
const browsers = {
  chromium: ["TAVRELIN_CHROMIUM", () => which(["chromium", "chromium-browser"])],
  firefox: ["TAVRELIN_FIREFOX", () => which(["firefox-esr", "firefox"])],
  webkit: ["TAVRELIN_WEBKIT_DRIVER", () => which(["WebKitWebDriver"])],
};
const [browserVariable, findBrowser] = browsers[process.env.TAVRELIN_ENGINE];
process.env[browserVariable] ??= findBrowser();
process.env.TAVRELIN_MINIBROWSER ??= "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
for (const name of ["TAVRELIN_PAGE", "TAVRELIN_NATIVE", "TAVRELIN_MAKE_SCENARIO"]) {
  if (!existsSync(process.env[name])) {
    console.error(`${process.env[name]} not found: cmake --workflow --preset web first`);
    process.exit(1);
  }
}
const { openPage, split, waitFor } = await import("../web/tests/browser.mjs");

const runs = Number(option("--runs", 7));
const PAUSE_MS = 1000;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Clicks Download the moment the next split ends (its first rows listed, Download enabled)
// and measures, in the page, until the ZIP is handed to the browser (the link's click); the
// saving itself is the browser's. The split's and the ZIP's times go into window.benchTimes.
function clickDownloadWhenSplit() {
  delete document.body.dataset.splitMilliseconds;
  window.benchTimes = null;
  const poll = () => {
    if (!document.body.dataset.splitMilliseconds) {
      setTimeout(poll, 1);
      return;
    }
    const ended = performance.now();
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function handedOver() {
      HTMLAnchorElement.prototype.click = click;
      window.benchTimes = [Number(document.body.dataset.splitMilliseconds), performance.now() - ended];
    };
    document.querySelector("#download").click();
  };
  poll();
}

// In the page: each way of reading `window.benchFile` once through, each after `pause` ms, as
// [way, time in ms] pairs in a fixed order (the time null where the engine has no such way).
async function readingTimes(pause) {
  const file = window.benchFile;
  const idle = () => new Promise((resolve) => setTimeout(resolve, pause));
  // These three go into a worker too, as their source: they use nothing around them.
  // Touches one byte a page, so that no engine can skip the copy.
  function touch(bytes) {
    let sum = 0;
    for (let i = 0; i < bytes.length; i += 4096) sum += bytes[i];
    return sum;
  }
  async function slices(file, size, flight) {
    const reads = [];
    let at = 0;
    const more = () => {
      for (; reads.length < flight && at < file.size; at += size) reads.push(file.slice(at, at + size).arrayBuffer());
    };
    more();
    while (reads.length > 0) {
      const bytes = await reads.shift();
      more();
      touch(new Uint8Array(bytes));
    }
  }
  // The time `way` takes, null if it gives null (the engine has no such way), or "stuck" if
  // it has not ended after 30 s: Chromium's reader with its own buffers now and then never
  // gives the end of the file.
  async function timed(way) {
    const start = performance.now();
    let timer;
    const stuck = new Promise((resolve) => (timer = setTimeout(() => resolve("stuck"), 30_000)));
    const result = await Promise.race([way(), stuck]);
    clearTimeout(timer);
    return result === null || result === "stuck" ? result : performance.now() - start;
  }
  const ways = {
    "stream()": async () => {
      const reader = file.stream().getReader();
      for (let part = await reader.read(); !part.done; part = await reader.read()) touch(part.value);
    },
    "stream(), 4 MiB reader buffer": async () => {
      let reader;
      try {
        reader = file.stream().getReader({ mode: "byob" });
      } catch {
        return null;
      }
      let buffer = new ArrayBuffer(4 << 20);
      for (let part = await reader.read(new Uint8Array(buffer)); !part.done; part = await reader.read(new Uint8Array(buffer))) {
        touch(part.value);
        buffer = part.value.buffer;
      }
    },
  };
  for (const mib of [4, 8, 16]) {
    for (const flight of [1, 4]) {
      ways[`${mib} MiB slices, ${flight} at a time`] = () => slices(file, mib << 20, flight);
    }
  }
  const times = {};
  for (const [name, way] of Object.entries(ways)) {
    await idle();
    times[name] = await timed(way);
  }
  // The same slices in a worker, timed there; a worker that may not read the file says null.
  const script = `${touch}\n${slices}\n${timed}
onmessage = async ({ data: { file, size, flight } }) => {
  try {
    postMessage(await timed(() => slices(file, size, flight)));
  } catch {
    postMessage(null);
  }
};`;
  const worker = new Worker(URL.createObjectURL(new Blob([script], { type: "text/javascript" })));
  for (const mib of [4, 8, 16]) {
    await idle();
    worker.postMessage({ file, size: mib << 20, flight: 4 });
    times[`${mib} MiB slices, 4 at a time, in a worker`] = await new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data);
    });
  }
  worker.terminate();
  return Object.entries(times);
}

const work = mkdtempSync(join(existsSync("/dev/shm") ? "/dev/shm" : tmpdir(), "tavrelin-page-speed-"));
let session;
try {
  session = await openPage();
  // The file the page was given, for the floor's reads.
  await session.evaluate(() =>
    document.addEventListener("change", ({ target }) => (window.benchFile = target.files?.[0] ?? window.benchFile), true),
  );
  for (const [label, bytes, missions] of [
    ["64 MiB, 200 missions", 64 << 20, 200],
    ["200 MB, 2,000 missions", 200_000_000, 2000],
  ]) {
    const input = join(work, "scenario.res");
    execFileSync(process.env.TAVRELIN_MAKE_SCENARIO, [input, String(bytes), String(missions)]);
    const game = join(work, "game");
    mkdirSync(game, { recursive: true });
    copyFileSync(input, join(game, "scenario.res"));

    const native = [];
    for (let i = 0; i < runs; i++) {
      rmSync(join(game, "MISSIONS"), { recursive: true, force: true });
      await sleep(PAUSE_MS);
      const start = process.hrtime.bigint();
      execFileSync(process.env.TAVRELIN_NATIVE, { cwd: game, stdio: "ignore" });
      native.push(Number(process.hrtime.bigint() - start) / 1e6);
    }

    // The page's runs and the floor's take turns, so that neither finds the machine warmer.
    const page = [];
    const zip = [];
    const whole = [];
    const ways = {};
    for (let i = 0; i < runs; i++) {
      await sleep(PAUSE_MS);
      await session.evaluate(clickDownloadWhenSplit);
      await split(session, () => session.choose(input));
      const [splitTime, zipTime] = await waitFor(session, () => window.benchTimes);
      page.push(splitTime);
      zip.push(zipTime);
      whole.push(await session.evaluate(() => Number(document.body.dataset.listMilliseconds)));
      for (const [way, time] of await session.evaluate(readingTimes, PAUSE_MS)) {
        (ways[way] ??= []).push(time);
      }
    }
    // Each way's median over the runs in which it ended.
    const ended = (times) => times.filter((time) => time !== "stuck");
    const reading = Object.fromEntries(
      Object.entries(ways).map(([way, times]) => [way, times.includes(null) || ended(times).length === 0 ? null : median(ended(times))]),
    );
    const [fastest, floor] = Object.entries(reading)
      .filter(([, time]) => time !== null)
      .sort(([, a], [, b]) => a - b)[0];
    const [pageTime, nativeTime] = [median(page), median(native)];
    const toZip = median(page.map((time, i) => time + zip[i]));
    console.log(`${label}, ${process.env.TAVRELIN_ENGINE}, ${runs} runs each (medians):`);
    console.log(`  native tool            ${nativeTime.toFixed(1)} ms`);
    console.log(`  engine's floor         ${floor.toFixed(1)} ms (${fastest})`);
    console.log(`  page's split           ${pageTime.toFixed(1)} ms`);
    console.log(`  page / native          ${(pageTime / nativeTime).toFixed(2)}x`);
    console.log(`  page / engine's floor  ${(pageTime / floor).toFixed(2)}x`);
    console.log(`  whole list / floor     ${(median(whole) / floor).toFixed(2)}x`);
    console.log(`  floor / native         ${(floor / nativeTime).toFixed(2)}x`);
    console.log(`  ZIP after the split    ${median(zip).toFixed(1)} ms`);
    console.log(`  split to ZIP / native  ${(toZip / nativeTime).toFixed(2)}x`);
    if (process.argv.includes("--ways")) {
      for (const [way, time] of Object.entries(reading)) {
        const stuck = ways[way].length - ended(ways[way]).length;
        const shown = time === null ? "none" : `${time.toFixed(1)} ms`;
        console.log(`    ${way.padEnd(40)} ${shown}${stuck > 0 ? ` (did not end within 30 s in ${stuck} of ${runs} runs)` : ""}`);
      }
    }
    rmSync(game, { recursive: true, force: true });
  }
} finally {
  await session?.close();
  rmSync(work, { recursive: true, force: true });
}
