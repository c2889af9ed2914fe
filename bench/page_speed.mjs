#!/usr/bin/env node
// Times the offline page against the native tool on two resource files; prints ratios.
//
//   node bench/page_speed.mjs [--runs N] [--engine chromium|firefox|webkit]
//
// Needs the web build (cmake --workflow --preset web), which also builds the native tool it
// compares with, and the browser. Both read the same file from /dev/shm (page cache); the
// page's time is its split, from the first block read to its missions listed, as the page
// measures it; the native tool's is its whole run. After each split the page's Download is
// clicked at once, and the time until the page hands MISSIONS.zip to the browser is the
// ZIP's wait. Each figure is the median of its runs.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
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
const { openPage, split } = await import("../web/tests/browser.mjs");

const runs = Number(option("--runs", 7));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Clicks Download the moment the split ends and measures, in the page, until the ZIP is handed
// to the browser (the link's click); the saving itself is the browser's.
function clickDownloadWhenSplit(splitsBefore) {
  return new Promise((resolve) => {
    const poll = () => {
      if (Number(document.body.dataset.splits ?? 0) <= splitsBefore) {
        setTimeout(poll, 1);
        return;
      }
      const ended = performance.now();
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function handedOver() {
        HTMLAnchorElement.prototype.click = click;
        resolve([Number(document.body.dataset.splitMilliseconds), performance.now() - ended]);
      };
      document.querySelector("#download").click();
    };
    poll();
  });
}

const work = mkdtempSync(join(existsSync("/dev/shm") ? "/dev/shm" : tmpdir(), "tavrelin-page-speed-"));
let session;
try {
  session = await openPage();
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
      const start = process.hrtime.bigint();
      execFileSync(process.env.TAVRELIN_NATIVE, { cwd: game, stdio: "ignore" });
      native.push(Number(process.hrtime.bigint() - start) / 1e6);
    }

    const page = [];
    const zip = [];
    for (let i = 0; i < runs; i++) {
      const before = await session.evaluate(() => Number(document.body.dataset.splits ?? 0));
      let timings;
      await split(session, async () => {
        await session.choose(input);
        timings = await session.evaluate(clickDownloadWhenSplit, before);
      });
      page.push(timings[0]);
      zip.push(timings[1]);
    }
    const [pageTime, nativeTime] = [median(page), median(native)];
    console.log(`${label}, ${process.env.TAVRELIN_ENGINE}, ${runs} runs each (medians):`);
    console.log(`  native tool            ${nativeTime.toFixed(1)} ms`);
    console.log(`  page's split           ${pageTime.toFixed(1)} ms`);
    console.log(`  page / native          ${(pageTime / nativeTime).toFixed(2)}x`);
    console.log(`  ZIP after the split    ${median(zip).toFixed(1)} ms`);
    rmSync(game, { recursive: true, force: true });
  }
} finally {
  await session?.close();
  rmSync(work, { recursive: true, force: true });
}
