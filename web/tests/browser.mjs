// Helpers for the page's tests and benchmark: headless Chromium on the page, and the native tool.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { unzipSync } from "fflate";
import puppeteer from "puppeteer-core";

export const env = (name) => {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: run the tests through CTest (cmake --workflow --preset web)`);
  }
  return value;
};

export function scratch(prefix = "tavrelin-web-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Chromium with no network of its own: no background requests, no first-run pages.
const flags = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-dev-shm-usage",
  // The sandbox needs an unprivileged user; only a run as root goes without it.
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
];

// Opens the page from disk. Collects the page's errors and every request it makes, and
// saves downloads into a folder of the session's own.
export async function openPage() {
  const profile = scratch("tavrelin-chromium-");
  const downloads = scratch("tavrelin-downloads-");
  const browser = await puppeteer.launch({
    executablePath: env("TAVRELIN_CHROMIUM"),
    headless: true,
    userDataDir: profile,
    args: flags,
  });
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (entry) => entry.type() === "error" && errors.push(entry.text()));
  page.on("request", (request) => requests.push(request.url()));
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.goto(pathToFileURL(env("TAVRELIN_PAGE")).href);
  await page.waitForSelector("body[data-ready]");
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(downloads, { recursive: true, force: true });
  };
  return { browser, page, errors, requests, downloads, close };
}

const splitsEnded = (page) => page.evaluate(() => Number(document.body.dataset.splits ?? 0));

// Runs `start` (which makes the page split a file) and waits until that split has ended.
export async function split(page, start, timeout = 120_000) {
  const before = await splitsEnded(page);
  await start();
  await page.waitForFunction((n) => Number(document.body.dataset.splits ?? 0) > n, { timeout, polling: 50 }, before);
}

// Drops a file of `content` named `name` on the page, as a player drags one from a folder.
export function drop(page, content, name) {
  return page.evaluate(
    (content, name) => {
      const data = new DataTransfer();
      data.items.add(new File([content], name));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    },
    content,
    name,
  );
}

// Chooses `path` in the page's file chooser and waits for its split to end.
export async function choose(page, path, timeout) {
  const input = await page.$("#scenario");
  await split(page, () => input.uploadFile(path), timeout);
}

export async function consoleText(page) {
  return page.$eval("#console", (element) => element.textContent);
}

// The list's rows as [name, bytes].
export async function listed(page) {
  return page.$$eval("#missions tbody tr", (rows) =>
    rows.map((row) => [row.cells[0].textContent, Number(row.cells[1].textContent.replaceAll(",", ""))]),
  );
}

// Clicks #download and returns the saved MISSIONS.zip's entries.
export async function downloadZip({ page, downloads }, timeout = 120_000) {
  const path = join(downloads, "MISSIONS.zip");
  rmSync(path, { force: true });
  await page.click("#download");
  const deadline = Date.now() + timeout;
  while (!existsSync(path) || readdirSync(downloads).some((name) => name.endsWith(".crdownload"))) {
    if (Date.now() > deadline) {
      throw new Error("MISSIONS.zip was not saved");
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return unzipSync(readFileSync(path));
}

// The native tool run on `input` in a directory of its own: its console bytes and its missions.
export function runNative(input) {
  const dir = scratch("tavrelin-native-");
  try {
    copyFileSync(input, join(dir, "scenario.res"));
    const console = execFileSync(env("TAVRELIN_NATIVE"), { cwd: dir });
    const missions = new Map();
    const out = join(dir, "MISSIONS");
    for (const name of readdirSync(out).sort()) {
      missions.set(name, readFileSync(join(out, name)));
    }
    return { console, missions };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Console bytes as a terminal shows them: code page 437's box characters as glyphs.
const BOX = { 0xda: "┌", 0xc4: "─", 0xbf: "┐", 0xb3: "│", 0xc3: "├", 0xb4: "┤", 0xc0: "└", 0xd9: "┘" };
export function cp437ToText(bytes) {
  return Array.from(bytes, (byte) => BOX[byte] ?? String.fromCharCode(byte)).join("");
}
