#!/usr/bin/env node
// Times the offline page against the native tool on one 64 MiB resource file; prints the ratio.
//
//   node bench/page_speed.mjs [--runs N]
//
// Needs the web build (cmake --workflow --preset web), which also builds the native tool it
// compares with, and Chromium. Both read the same file from /dev/shm (page cache); the page's
// time is its split, from the first block read to its last mission kept, as the page measures
// it; the native tool's is its whole run. Each figure is the median of its runs.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = join(root, "build-web");
process.env.TAVRELIN_PAGE ??= join(build, "tavrelin.html");
process.env.TAVRELIN_NATIVE ??= join(build, "native", "tavrelin");
process.env.TAVRELIN_MAKE_SCENARIO ??= join(build, "native", "make_scenario");
process.env.TAVRELIN_CHROMIUM ??= execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"])
  .toString()
  .trim();
for (const name of ["TAVRELIN_PAGE", "TAVRELIN_NATIVE", "TAVRELIN_MAKE_SCENARIO"]) {
  if (!existsSync(process.env[name])) {
    console.error(`${process.env[name]} not found: cmake --workflow --preset web first`);
    process.exit(1);
  }
}
const { choose, openPage } = await import("../web/tests/browser.mjs");

const runsArgument = process.argv.indexOf("--runs");
const runs = runsArgument > 0 ? Number(process.argv[runsArgument + 1]) : 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = mkdtempSync(join(existsSync("/dev/shm") ? "/dev/shm" : tmpdir(), "tavrelin-page-speed-"));
const input = join(work, "scenario.res");
try {
  execFileSync(process.env.TAVRELIN_MAKE_SCENARIO, [input, String(64 << 20), "200"]);
  const game = join(work, "game");
  mkdirSync(game);
  copyFileSync(input, join(game, "scenario.res"));

  const native = [];
  for (let i = 0; i < runs; i++) {
    rmSync(join(game, "MISSIONS"), { recursive: true, force: true });
    const start = process.hrtime.bigint();
    execFileSync(process.env.TAVRELIN_NATIVE, { cwd: game, stdio: "ignore" });
    native.push(Number(process.hrtime.bigint() - start) / 1e6);
  }

  const browser = await openPage();
  const page = [];
  try {
    for (let i = 0; i < runs; i++) {
      await choose(browser.page, input);
      page.push(Number(await browser.page.evaluate(() => document.body.dataset.splitMilliseconds)));
    }
  } finally {
    await browser.close();
  }
  const [pageTime, nativeTime] = [median(page), median(native)];
  console.log(`64 MiB, 200 missions, ${runs} runs each (medians):`);
  console.log(`  native tool          ${nativeTime.toFixed(1)} ms`);
  console.log(`  page                 ${pageTime.toFixed(1)} ms`);
  console.log(`  page / native        ${(pageTime / nativeTime).toFixed(2)}x`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
