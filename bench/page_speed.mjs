#!/usr/bin/env node
// Times the offline page against the native tool and against the engine's own save; prints ratios.
//
//   node bench/page_speed.mjs [--runs N] [--engine chromium|firefox|webkit] [--size BYTES] [--missions N,N] [--ways] [--memory]
//
// Needs the web build (cmake --workflow --preset web), which also builds the native tool it
// compares with, and the browser. Both read the same file from /dev/shm (page cache), of
// --size bytes (200MB by default; 20MB, 512MiB, 1GiB and the like), which holds 2,000 and
// then 50,000 missions (--missions to choose), and the browser saves into /dev/shm too.
//
// The whole job is the player's wait: from choosing the file to MISSIONS.zip complete in the
// download folder, its size final, Download clicked the moment the split ends. Its floor is
// the same page doing nothing but saving the chosen file as one Blob, from choosing it to the
// file complete in the same folder: the fastest the engine hands those bytes to its download.
// WebKit's driver has no download folder, so there both are timed until the page has read
// the Blob it hands the browser once through, the reading a save does. The page's split is
// timed as the page measures it (to Done, Download and the first rows of the list, and, apart,
// to the whole list); the native tool's is its whole run.
//
// Each round runs the native tool, the page's whole job and the floor, in that order and then
// the other way round, each after the same pause: a machine that has just been reading is up
// to a third faster than one that has been idle, so runs of one kind back to back would find
// it warm where the others do not. With --ways each round also reads the file in every way
// found for the engine to hand a local file's bytes to the page, doing nothing with them (its
// stream with its own and with a reader's buffers, slices of 4 to 16 MiB one or four at a
// time, on the page's thread and in a worker where the engine lets a worker read the file),
// the split's own floor. With --memory, as many more rounds of the page's whole job and of the
// floor, each in a browser started afresh, find what the browser grows by during them: from
// just before the file is chosen to the ZIP (or the file) saved. Each figure is the median of
// its runs, with their range after it.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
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
const { openPage, treeMemory, waitFor } = await import("../web/tests/browser.mjs");

const runs = Number(option("--runs", 7));
const PAUSE_MS = 1000;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// "200MB", "1GiB", "20000000": a size in bytes.
function bytesOf(text) {
  const [, number, unit = ""] = /^([\d.]+)\s*([KMG]i?B)?$/i.exec(text) ?? [];
  const units = { "": 1, KB: 1e3, MB: 1e6, GB: 1e9, KIB: 1 << 10, MIB: 1 << 20, GIB: 1 << 30 };
  if (number === undefined) {
    console.error(`--size ${text}: give bytes, or a number and KB, MB, GB, KiB, MiB or GiB`);
    process.exit(1);
  }
  return Math.round(Number(number) * units[unit.toUpperCase()]);
}
const sizeText = option("--size", "200MB");
const size = bytesOf(sizeText);

// Clicks Download the moment the next split ends (its first rows listed, Download enabled).
// The split's time, and the time from its end until the page hands MISSIONS.zip to the browser
// (the link's click), go into window.benchTimes.
function clickDownloadWhenSplit() {
  delete document.body.dataset.splitMilliseconds;
  delete document.body.dataset.listMilliseconds;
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
      click.call(this);
    };
    document.querySelector("#download").click();
  };
  poll();
}

// The floor's page: while window.benchFloor is set, a file chosen is not split but saved at
// once as one Blob, named floor.zip. Listens before the page's own chooser does.
function floorOnChoose() {
  document.addEventListener(
    "change",
    (event) => {
      const file = event.target.files?.[0];
      if (!window.benchFloor || !file) {
        return;
      }
      event.stopImmediatePropagation();
      event.target.value = "";
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([file], { type: "application/zip" }));
      link.download = "floor.zip";
      document.body.append(link);
      link.click();
      link.remove();
    },
    true,
  );
}

// WebKit's stand-in for a save: each Blob the page hands over through a link is read once
// through, and the time it has been read is kept by its name in window.benchSaved.
function readWhatIsSaved() {
  window.benchSaved = {};
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function save() {
    click.call(this);
    // The driver's own hook (see web/tests/browser.mjs) has kept the Blob by its name.
    const name = this.download;
    const reader = window.tavrelinSaved[name].stream().getReader();
    (async () => {
      while (!(await reader.read()).done) {
        // Read and dropped, as a save writes and drops.
      }
      window.benchSaved[name] = true;
    })()
      .catch((error) => (window.benchSaved[name] = String(error)));
  };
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
// The browser's profile and its download folder (web/tests/browser.mjs makes them in the
// temporary folder) go beside the file, so that saving costs no disk either.
process.env.TMPDIR = work;
const webkit = process.env.TAVRELIN_ENGINE === "webkit";
const missionCounts = option("--missions", "2000,50000").split(",").map(Number);

// MISSIONS.zip's size for the missions in `list` (make_scenario's LIST: name, offset, size),
// each stored under MISSIONS/: a local header and a central record per mission, then the end.
function zipSize(list) {
  const missions = readFileSync(list, "latin1").trim().split("\n").map((line) => line.split(" "));
  const records = missions.reduce((sum, [name, , size]) => sum + 30 + 46 + 2 * `MISSIONS/${name}`.length + Number(size), 0);
  return records + 22 + (missions.length >= 0xffff ? 76 : 0);
}

let session;
// Waits until `name` is saved, its `size` bytes all in: in the download folder, no part file
// beside it, or, in WebKit, read once through by the page.
async function saved(name, size) {
  const deadline = Date.now() + 300_000;
  const path = join(session.downloads, name);
  for (;;) {
    if (webkit) {
      const state = await session.evaluate((name) => window.benchSaved[name], name);
      if (state === true) {
        return;
      }
      if (state) {
        throw new Error(`${name}: ${state}`);
      }
    } else if (existsSync(path) && statSync(path).size === size) {
      if (!readdirSync(session.downloads).some((entry) => /\.(crdownload|part)$/.test(entry))) {
        return;
      }
    }
    if (Date.now() > deadline) {
      throw new Error(`${name} was not saved`);
    }
    await sleep(2);
  }
}
function clearSaves() {
  for (const entry of readdirSync(session.downloads)) {
    rmSync(join(session.downloads, entry), { force: true });
  }
  return webkit ? session.evaluate(() => (window.benchSaved = {}) && null) : null;
}

// The bench's own hooks in the page, again after each time it is opened afresh.
async function hooks() {
  // The file the page was given, for the ways of reading.
  await session.evaluate(() =>
    document.addEventListener("change", ({ target }) => (window.benchFile = target.files?.[0] ?? window.benchFile), true),
  );
  await session.evaluate(floorOnChoose);
  if (webkit) {
    await session.evaluate(readWhatIsSaved);
  }
}

try {
  session = await openPage();
  await hooks();
  for (const missions of missionCounts) {
    const label = `${sizeText}, ${missions.toLocaleString("en-US")} missions`;
    const input = join(work, "scenario.res");
    const list = join(work, "missions.txt");
    execFileSync(process.env.TAVRELIN_MAKE_SCENARIO, [input, String(size), String(missions), "1", list]);
    const zipBytes = zipSize(list);
    const game = join(work, "game");
    mkdirSync(game, { recursive: true });
    copyFileSync(input, join(game, "scenario.res"));

    const runNative = async () => {
      rmSync(join(game, "MISSIONS"), { recursive: true, force: true });
      await sleep(PAUSE_MS);
      const start = process.hrtime.bigint();
      execFileSync(process.env.TAVRELIN_NATIVE, { cwd: game, stdio: "ignore" });
      native.push(Number(process.hrtime.bigint() - start) / 1e6);
    };
    // Chooses the file and waits for `name` on disk: the time, in ms, from the choice.
    const job = async (name, size) => {
      await clearSaves();
      await sleep(PAUSE_MS);
      const start = process.hrtime.bigint();
      await session.choose(input);
      await saved(name, size);
      return Number(process.hrtime.bigint() - start) / 1e6;
    };
    // A browser started afresh, the page ready, for a round that samples its memory: what a
    // page opened before holds, or is still letting go of, would be counted in or out of the
    // growth.
    const fresh = async () => {
      await session.close();
      session = await openPage();
      await hooks();
      await sleep(PAUSE_MS);
    };
    // Runs job(name, size) and gives what the browser grew by meanwhile, in MiB: the peak of
    // its whole process tree's anonymous memory (treeMemory in web/tests/browser.mjs) over the
    // value just before the file is chosen. Reading that memory slows the browser, so such
    // rounds are not timed.
    const sampledJob = async (name, size) => {
      const before = treeMemory(session.pid);
      let peak = before;
      const sampler = setInterval(() => (peak = Math.max(peak, treeMemory(session.pid))), 20);
      await job(name, size);
      clearInterval(sampler);
      return (peak - before) / (1 << 20);
    };
    // The page's whole job; with `sampled`, only what the browser grows by meanwhile.
    const runPage = async (sampled = false) => {
      if (sampled) {
        await fresh();
      }
      await session.evaluate(clickDownloadWhenSplit);
      if (sampled) {
        grown.push(await sampledJob("MISSIONS.zip", zipBytes));
        await waitFor(session, () => document.body.dataset.listMilliseconds);
        return;
      }
      whole.push(await job("MISSIONS.zip", zipBytes));
      const [splitTime, zipTime] = await waitFor(session, () => window.benchTimes);
      page.push(splitTime);
      zip.push(zipTime);
      await waitFor(session, () => document.body.dataset.listMilliseconds);
      lists.push(await session.evaluate(() => Number(document.body.dataset.listMilliseconds)));
    };
    // The floor; with `sampled`, what the browser grows by over the engine's own save.
    const runFloor = async (sampled = false) => {
      if (sampled) {
        await fresh();
      }
      await session.evaluate(() => (window.benchFloor = true));
      if (sampled) {
        floorGrown.push(await sampledJob("floor.zip", statSync(input).size));
      } else {
        floor.push(await job("floor.zip", statSync(input).size));
      }
      await session.evaluate(() => (window.benchFloor = false));
    };

    const native = [];
    const page = [];
    const zip = [];
    const lists = [];
    const whole = [];
    const grown = [];
    const floor = [];
    const floorGrown = [];
    const ways = {};
    for (let i = 0; i < runs; i++) {
      for (const run of i % 2 === 0 ? [runNative, runPage, runFloor] : [runFloor, runPage, runNative]) {
        await run();
      }
      if (process.argv.includes("--ways")) {
        for (const [way, time] of await session.evaluate(readingTimes, PAUSE_MS)) {
          (ways[way] ??= []).push(time);
        }
      }
    }
    if (process.argv.includes("--memory")) {
      for (let i = 0; i < runs; i++) {
        await runPage(true);
        await runFloor(true);
      }
    }
    // Each ratio is the median of the rounds' own ratios, each round's runs side by side, and
    // their range.
    const range = (values, digits, unit) =>
      `${median(values).toFixed(digits)}${unit} (${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)})`;
    const ratio = (a, b) => range(a.map((value, i) => value / b[i]), 2, "x");
    const ms = (values) => range(values, 1, " ms");
    console.log(`${label}, ${process.env.TAVRELIN_ENGINE}, ${runs} rounds (median and range):`);
    console.log(`  native tool                  ${ms(native)}`);
    console.log(`  page's split                 ${ms(page)} (whole list ${ms(lists)})`);
    console.log(`  split to ZIP handed over     ${ms(page.map((time, i) => time + zip[i]))}`);
    console.log(`  page's whole job             ${ms(whole)}`);
    console.log(`  floor: the file saved        ${ms(floor)}`);
    if (grown.length > 0) {
      console.log(`  browser grew, whole job      ${range(grown, 0, " MiB")}`);
      console.log(`  browser grew, floor          ${range(floorGrown, 0, " MiB")}`);
    }
    console.log(`  page's split / native        ${ratio(page, native)}`);
    console.log(`  whole job / floor            ${ratio(whole, floor)}`);
    console.log(`  whole job / native           ${ratio(whole, native)}`);
    console.log(`  floor / native               ${ratio(floor, native)}`);
    if (process.argv.includes("--ways")) {
      // Each way's median over the runs in which it ended.
      const ended = (times) => times.filter((time) => time !== "stuck");
      const reading = Object.fromEntries(
        Object.entries(ways).map(([way, times]) => [way, times.includes(null) || ended(times).length === 0 ? null : median(ended(times))]),
      );
      const [fastest, fastestTime] = Object.entries(reading)
        .filter(([, time]) => time !== null)
        .sort(([, a], [, b]) => a - b)[0];
      console.log(`  split's floor, fastest read  ${fastestTime.toFixed(1)} ms (${fastest})`);
      console.log(`  page's split / its floor     ${(median(page) / fastestTime).toFixed(2)}x`);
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
