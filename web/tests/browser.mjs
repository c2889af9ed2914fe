// Helpers for the page's tests and benchmark: the page in Chromium, Firefox or WebKit, and the native tool.
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { Builder, By } from "selenium-webdriver";

export const env = (name) => {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: run the tests through CTest (cmake --workflow --preset web)`);
  }
  return value;
};

// The engine the tests run in: chromium, firefox or webkit.
export const engine = process.env.TAVRELIN_ENGINE ?? "chromium";

// Python 3, whose zipfile reads the ZIPs the tests check.
export const python = process.env.TAVRELIN_PYTHON ?? "python3";

export function scratch(prefix = "tavrelin-web-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium with no network of its own: no background requests, no first-run pages.
const chromiumFlags = [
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

// Firefox saving downloads into `downloads` without asking, and with nothing of its own to fetch.
function firefoxPreferences(downloads, dark, languages) {
  return {
    "intl.accept_languages": languages.join(", "),
    "browser.download.dir": downloads,
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": true,
    "browser.download.always_ask_before_handling_new_types": false,
    "browser.helperApps.neverAsk.saveToDisk": "application/zip,application/octet-stream",
    "layout.css.prefers-color-scheme.content-override": dark ? 0 : 1,
  };
}

// Records every Blob the page saves through a link, by its file name: WebKit's driver has no
// download folder, so its tests read what the page handed the browser to save.
function captureSaves() {
  const blobs = new Map();
  const create = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = create.call(URL, blob);
    blobs.set(url, blob);
    return url;
  };
  window.tavrelinSaved = {};
  HTMLAnchorElement.prototype.click = function click() {
    window.tavrelinSaved[this.download] = blobs.get(this.href);
  };
  window.tavrelinErrors = [];
  window.addEventListener("error", (event) => window.tavrelinErrors.push(String(event.message)));
  window.addEventListener("unhandledrejection", (event) => window.tavrelinErrors.push(String(event.reason)));
  document.addEventListener("securitypolicyviolation", (event) => window.tavrelinErrors.push(`CSP: ${event.blockedURI}`));
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X display of our own for WebKit, which has no headless mode: Xvfb picks a free number.
async function startXvfb() {
  const xvfb = spawn(process.env.TAVRELIN_XVFB ?? "Xvfb", ["-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const display = await new Promise((resolve, reject) => {
    xvfb.stdout.once("data", (data) => resolve(`:${String(data).trim()}`));
    xvfb.once("exit", () => reject(new Error("Xvfb did not start")));
    xvfb.once("error", (error) => reject(new Error(`Xvfb did not start: ${error.message}`)));
  });
  return { display, stop: () => xvfb.kill() };
}

async function waitForServer(port, timeout = 20_000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) {
        return;
      }
    } catch {
      // Not listening yet.
    }
    await sleep(100);
  }
  throw new Error("WebKitWebDriver did not start");
}

// A file the browser saved into `downloads`, once it is complete.
async function savedDownload(downloads, name, timeout) {
  const path = join(downloads, name);
  const deadline = Date.now() + timeout;
  const partial = () => readdirSync(downloads).some((entry) => /\.(crdownload|part)$/.test(entry));
  let size = -1;
  for (;;) {
    if (existsSync(path) && !partial()) {
      // Firefox may create the file before it writes into it.
      const now = statSync(path).size;
      if (now === size) {
        return path;
      }
      size = now;
    }
    if (Date.now() > deadline) {
      throw new Error(`${name} was not saved`);
    }
    await sleep(100);
  }
}

// Chromium or Firefox through puppeteer-core (Firefox over WebDriver BiDi).
async function openPuppeteer({ dark, downloads, profile, languages }) {
  const firefox = engine === "firefox";
  if (!firefox && !existsSync(join(profile, "Default", "Preferences"))) {
    // The languages a player sets in Chromium's settings, which navigator.languages gives.
    mkdirSync(join(profile, "Default"), { recursive: true });
    writeFileSync(join(profile, "Default", "Preferences"), JSON.stringify({ intl: { accept_languages: languages.join(",") } }));
  }
  const browser = await puppeteer.launch(
    firefox
      ? {
          browser: "firefox",
          executablePath: env("TAVRELIN_FIREFOX"),
          headless: true,
          userDataDir: profile,
          extraPrefsFirefox: firefoxPreferences(downloads, dark, languages),
        }
      : { executablePath: env("TAVRELIN_CHROMIUM"), headless: true, userDataDir: profile, args: [...chromiumFlags, `--lang=${languages[0]}`] },
  );
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (entry) => entry.type() === "error" && errors.push(entry.text()));
  page.on("request", (request) => requests.push(request.url()));
  if (!firefox) {
    const session = await browser.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    if (dark) {
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    }
  }
  return {
    browser,
    page,
    // The browser's own process, whose tree holds all of it.
    pid: browser.process().pid,
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    // Runs a script's source in the page, as the driver does, past the page's policy.
    inject: (source) => page.evaluate(source),
    beforeLoad: (fn) => page.evaluateOnNewDocument(fn),
    goto: (url) => page.goto(url),
    choose: async (path) => (await page.$("#scenario")).uploadFile(path),
    click: (selector) => page.click(selector),
    viewport: async (width, height) => {
      try {
        await page.setViewport({ width, height });
      } catch (error) {
        if (firefox && /setScreenOrientationOverride/.test(String(error))) {
          throw new Error(
            `Firefox ${await browser.version()} lacks WebDriver BiDi's emulation.setScreenOrientationOverride, which ` +
              "puppeteer-core's setViewport sends: the page's tests need a firefox-esr that has it (153 has, 140.12 has not)",
          );
        }
        throw error;
      }
    },
    screenshot: (path) => page.screenshot({ path, fullPage: true }),
    saved: (name, timeout) => savedDownload(downloads, name, timeout),
    errors: async () => errors,
    requests: async () => requests,
    quit: () => browser.close(),
  };
}

// WebKitGTK takes its language from the locale, which only an installed one gives: the tests
// compile their own with glibc's localedef, from the sources Debian keeps in
// /usr/share/i18n/locales, and point LOCPATH at them. English is the C locale.
function webKitLocale(languages) {
  const [lang, region = lang] = languages[0].split("-");
  if (lang === "en") {
    return { LC_ALL: "C.UTF-8", LANGUAGE: "" };
  }
  const name = `${lang}_${region.toUpperCase()}.UTF-8`;
  const dir = join(tmpdir(), "tavrelin-locales");
  if (!existsSync(join(dir, name, "LC_CTYPE"))) {
    mkdirSync(dir, { recursive: true });
    try {
      execFileSync("localedef", ["-i", name.split(".")[0], "-f", "UTF-8", join(dir, name)], { stdio: "ignore" });
    } catch (error) {
      // localedef fails on warnings too, having written the locale.
      if (!existsSync(join(dir, name, "LC_CTYPE"))) {
        throw new Error(`localedef could not make ${name} for WebKit: ${error.message}`);
      }
    }
  }
  return { LC_ALL: name, LANGUAGE: "", LOCPATH: dir };
}

// WebKit: WebKitGTK's MiniBrowser through WebKitWebDriver and selenium-webdriver, under Xvfb.
async function openWebKit({ dark, downloads, languages }) {
  const x = await startXvfb();
  const port = await freePort();
  const driverEnv = { ...process.env, DISPLAY: x.display, ...webKitLocale(languages), ...(dark ? { GTK_THEME: "Adwaita:dark" } : {}) };
  const server = spawn(env("TAVRELIN_WEBKIT_DRIVER"), [`--port=${port}`], { stdio: "ignore", env: driverEnv });
  let driver;
  try {
    await waitForServer(port);
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: env("TAVRELIN_MINIBROWSER"), args: ["--automation"] },
      })
      .build();
  } catch (error) {
    server.kill();
    x.stop();
    throw error;
  }
  const script = (fn) => `return (${fn}).apply(null, arguments);`;
  const evaluate = (fn, ...args) => driver.executeScript(script(fn), ...args);
  return {
    // The driver, which starts the browser: its tree holds all of the browser.
    pid: server.pid,
    evaluate,
    inject: (source) => driver.executeScript(source),
    beforeLoad: null,
    goto: async (url) => {
      await driver.get(url);
      await evaluate(captureSaves);
    },
    choose: async (path) => (await driver.findElement(By.css("#scenario"))).sendKeys(path),
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    viewport: async (width, height) => {
      // The window's frame is outside the page: size the window so the page gets what was asked.
      await driver.manage().window().setRect({ width, height });
      const [innerWidth, innerHeight] = await evaluate(() => [window.innerWidth, window.innerHeight]);
      await driver.manage().window().setRect({ width: 2 * width - innerWidth, height: 2 * height - innerHeight });
    },
    screenshot: async (path) => writeFileSync(path, Buffer.from(await driver.takeScreenshot(), "base64")),
    saved: async (name, timeout) => {
      const deadline = Date.now() + timeout;
      while (!(await evaluate((name) => window.tavrelinSaved[name] !== undefined, name))) {
        if (Date.now() > deadline) {
          throw new Error(`${name} was not saved`);
        }
        await sleep(50);
      }
      const size = await evaluate((name) => window.tavrelinSaved[name].size, name);
      const chunks = [];
      const chunkSize = 4 << 20;
      for (let at = 0; at < size; at += chunkSize) {
        const base64 = await evaluate(
          async (name, at, chunkSize) => {
            const bytes = new Uint8Array(await window.tavrelinSaved[name].slice(at, at + chunkSize).arrayBuffer());
            let text = "";
            for (let i = 0; i < bytes.length; i += 0x8000) {
              text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
            }
            return btoa(text);
          },
          name,
          at,
          chunkSize,
        );
        chunks.push(Buffer.from(base64, "base64"));
      }
      const path = join(downloads, name);
      writeFileSync(path, Buffer.concat(chunks));
      await evaluate((name) => delete window.tavrelinSaved[name], name);
      return path;
    },
    errors: () => evaluate(() => window.tavrelinErrors),
    // What the page loaded besides itself; the policy's violations are among the errors.
    requests: () => evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name)),
    quit: async () => {
      await driver.quit().catch(() => {});
      server.kill();
      x.stop();
    },
  };
}

// The anonymous memory of `root` and all its descendants, as the kernel counts it: the
// browser's heaps, its JavaScript, its WebAssembly and the blocks it reads, in whichever
// process; the file's own pages, in the page cache, are not anonymous.
export function treeMemory(root) {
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

// Opens the page from disk in the tests' engine, in light or dark, the browser set to prefer
// `languages` (English unless asked). Its downloads go into a folder of the session's own. A
// `profile` given is the browser's (Chromium's and Firefox's) and is kept when it closes.
export async function openPage({ dark = false, languages = ["en-US", "en"], profile: kept = null } = {}) {
  const profile = kept ?? scratch("tavrelin-profile-");
  const downloads = scratch("tavrelin-downloads-");
  const session = await (engine === "webkit" ? openWebKit : openPuppeteer)({ dark, downloads, profile, languages });
  await session.goto(pathToFileURL(env("TAVRELIN_PAGE")).href);
  await waitFor(session, () => document.body.dataset.ready !== undefined);
  return {
    ...session,
    downloads,
    close: async () => {
      await session.quit();
      if (!kept) {
        rmSync(profile, { recursive: true, force: true });
      }
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// axe-core's violations on the page as it stands, as "rule: target" lines. axe goes in
// through the driver, not a <script>: the page's policy rightly refuses scripts from outside.
export async function axeViolations(session) {
  await session.inject(axeSource);
  return session.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ["violations"] });
    return results.violations.flatMap((v) => v.nodes.map((node) => `${v.id}: ${node.target.join(" ")}`));
  });
}

// Polls `fn` in the page until it returns something true.
export async function waitFor(session, fn, arg = null, timeout = 120_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await session.evaluate(fn, arg);
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${fn}`);
    }
    await sleep(50);
  }
}

const splitsEnded = (session) => session.evaluate(() => Number(document.body.dataset.splits ?? 0));

// Runs `start` (which makes the page split a file) and waits until that split has ended.
export async function split(session, start, timeout = 120_000) {
  const before = await splitsEnded(session);
  await start();
  await waitFor(session, (n) => Number(document.body.dataset.splits ?? 0) > n, before, timeout);
}

// Drops files on the page, as a player drags them from a folder: `files` is [content, name]
// for each.
export function dropFiles(session, files) {
  return session.evaluate((files) => {
    const data = new DataTransfer();
    for (const [content, name] of files) {
      data.items.add(new File([content], name));
    }
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  }, files);
}

// Drops a file of `content` named `name` on the page.
export const drop = (session, content, name) => dropFiles(session, [[content, name]]);

// Chooses `path` in the page's file chooser and waits for its split to end.
export async function choose(session, path, timeout) {
  await split(session, () => session.choose(path), timeout);
}

export const text = (session, selector) =>
  session.evaluate((selector) => {
    const element = document.querySelector(selector);
    return element.hidden ? "" : element.textContent;
  }, selector);

export const consoleText = (session) => text(session, "#console");

// The list's rows as [name, bytes].
export function listed(session) {
  return session.evaluate(() =>
    Array.from(document.querySelectorAll("#missions tbody tr"), (row) => [
      row.cells[0].textContent,
      Number(row.cells[1].textContent.replaceAll(",", "")),
    ]),
  );
}

// The entries of a ZIP file as [name, size, SHA-256], read by Python's zipfile, which checks
// every entry's CRC-32 as it reads it to the end.
export function zipEntries(path) {
  const reader = `
import hashlib, json, sys, zipfile
entries = []
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        assert info.compress_type == zipfile.ZIP_STORED, info.filename
        digest = hashlib.sha256()
        with archive.open(info) as entry:
            for chunk in iter(lambda: entry.read(1 << 20), b""):
                digest.update(chunk)
        entries.append([info.filename, info.file_size, digest.hexdigest()])
print(json.dumps(entries))
`;
  // Info-ZIP's unzip too, a reader of its own: it tests every entry's CRC-32.
  execFileSync("unzip", ["-tqq", path]);
  return JSON.parse(execFileSync(python, ["-c", reader, path], { maxBuffer: 1 << 28 }).toString());
}

export const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// Clicks #download and returns the saved MISSIONS.zip's entries.
export async function downloadZip(session, timeout = 120_000) {
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  await session.click("#download");
  return zipEntries(await session.saved("MISSIONS.zip", timeout));
}

// The native tool run on `input` in a directory of its own: its console bytes and its missions.
export function runNative(input) {
  const dir = scratch("tavrelin-native-");
  try {
    copyFileSync(input, join(dir, "scenario.res"));
    // The C locale: code page 437 bytes into the pipe, whatever the tests' own locale.
    const console = execFileSync(env("TAVRELIN_NATIVE"), { cwd: dir, env: { ...process.env, LC_ALL: "C" } });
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

// Entries or rows in the order of their names, as a directory lists them.
export const byName = (list) => [...list].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));

// What MISSIONS.zip must hold for the native tool's missions, in zipEntries' form.
export function expectedEntries(missions) {
  return [...missions].map(([name, bytes]) => [`MISSIONS/${name}`, bytes.length, sha256(bytes)]);
}

// Where the tests leave their screenshots, to be looked at.
export function screenshotPath(name) {
  const dir = process.env.TAVRELIN_SCREENSHOTS ?? join(tmpdir(), "tavrelin-screenshots");
  mkdirSync(dir, { recursive: true });
  return join(dir, `${engine}-${name}.png`);
}

// Console bytes as a terminal shows them: code page 437's box characters as glyphs.
const BOX = { 0xda: "┌", 0xc4: "─", 0xbf: "┐", 0xb3: "│", 0xc3: "├", 0xb4: "┤", 0xc0: "└", 0xd9: "┘" };
export function cp437ToText(bytes) {
  return Array.from(bytes, (byte) => BOX[byte] ?? String.fromCharCode(byte)).join("");
}
