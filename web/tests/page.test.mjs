// The page in headless Chromium: the console tool's text, its missions and its ZIP, byte for byte.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  choose,
  consoleText,
  cp437ToText,
  downloadZip,
  drop,
  env,
  listed,
  openPage,
  runNative,
  scratch,
  split,
} from "./browser.mjs";

const work = scratch();
let browser;

before(async () => {
  browser = await openPage();
});
after(async () => {
  await browser.close();
});

// What the page must show and save for `input`: what the native tool writes for it.
async function expectSameAsNative(input) {
  const { page } = browser;
  const native = runNative(input);
  assert.equal(await consoleText(page), cp437ToText(native.console));
  assert.deepEqual(await listed(page), [...native.missions].map(([name, bytes]) => [name, bytes.length]));
  if (native.missions.size > 0) {
    const zip = await downloadZip(browser);
    assert.deepEqual(Object.keys(zip).sort(), [...native.missions.keys()].map((name) => `MISSIONS/${name}`));
    for (const [name, bytes] of native.missions) {
      assert.ok(Buffer.from(zip[`MISSIONS/${name}`]).equals(bytes), `MISSIONS/${name} differs`);
    }
  }
  assert.deepEqual(browser.errors, []);
  return native;
}

test("the sample splits as the native tool splits it", async () => {
  await choose(browser.page, env("TAVRELIN_SAMPLE"));
  const native = await expectSameAsNative(env("TAVRELIN_SAMPLE"));
  assert.equal(native.missions.size, 6);
  assert.match(await consoleText(browser.page), /┌─{40}┐\n│ +Tavrelin v\.[0-9.]+ +│\n/);
  assert.match(await browser.page.$eval("#header", (e) => e.textContent), /^[0-9,]+ header bytes? came before/);
});

test("marks on the edges of the page's 16 MiB blocks", async () => {
  // Filler without "M", and marks that straddle each block edge at another offset.
  const block = 16 << 20;
  const bytes = Buffer.alloc(3 * block + 1000, "x");
  bytes.write("headerM7R", 0, "latin1");
  bytes.write("M7R", block - 1, "latin1");
  bytes.write("M7R", 2 * block - 2, "latin1");
  bytes.write("M7R", 3 * block - 3, "latin1");
  bytes.write("M7", bytes.length - 2, "latin1");
  const input = join(work, "edges.res");
  writeFileSync(input, bytes);
  await choose(browser.page, input);
  const native = await expectSameAsNative(input);
  assert.equal(native.missions.size, 4);
  assert.equal(await browser.page.$eval("#header", (e) => e.textContent), "6 header bytes came before the first mission.");
});

for (const [what, content] of [
  ["an empty file", ""],
  ["a file with no mission mark", "M7M7R m7r MM7R plain bytes"],
]) {
  test(`${what}: Done!, no missions, and a plain word on why`, async () => {
    const input = join(work, "nomark.res");
    writeFileSync(input, content);
    await choose(browser.page, input);
    await expectSameAsNative(input);
    const page = browser.page;
    assert.match(await consoleText(page), /Extracting in progress\.\.\. Done!\n$/);
    assert.equal(
      await page.$eval("#verdict", (e) => (e.hidden ? "" : e.textContent)),
      "This file holds no mission mark, so it is probably not the game's resource file.",
    );
    assert.equal(await page.$eval("#download", (e) => e.disabled), true);
  });
}

test("a file dropped on the page, whatever its name", async () => {
  const page = browser.page;
  await split(page, () => drop(page, "headM7RoneM7Rtwo", "SCENARIO.RES"));
  assert.deepEqual(await listed(page), [["almap01.alm", 9], ["almap02.alm", 6]]);
  const zip = await downloadZip(browser);
  assert.equal(Buffer.from(zip["MISSIONS/almap02.alm"]).toString("latin1"), "M7Rtwo");
  assert.deepEqual(browser.errors, []);
});

test("a file that cannot be read gives the read-error message", async () => {
  const page = browser.page;
  // The read fails as it would for a file that changed or vanished after it was chosen.
  await page.evaluate(() => {
    window.readable = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException("gone", "NotReadableError"));
  });
  await split(page, () => drop(page, "M7Rone", "scenario.res"));
  await page.evaluate(() => (Blob.prototype.arrayBuffer = window.readable));
  assert.match(await consoleText(page), /Extracting in progress\.\.\. \nSCENARIO\.RES can not be read\. Terminating\.\.\.\n$/);
  assert.deepEqual(await listed(page), []);
  assert.deepEqual(browser.errors, []);
});

test("a folder that cannot be written gives the destination message", async () => {
  const page = browser.page;
  await choose(page, env("TAVRELIN_SAMPLE"));
  assert.equal(await page.$eval("#save-folder", (e) => e.hidden), false, "Chromium offers the folder button");
  await page.evaluate(() => {
    window.showDirectoryPicker = async () => ({
      name: "game",
      getDirectoryHandle: async () => {
        throw new DOMException("not allowed", "NotAllowedError");
      },
    });
  });
  await page.click("#save-folder");
  await page.waitForFunction(() => document.querySelector("#console").textContent.endsWith("Terminating...\n"));
  assert.match(await consoleText(page), /Done!\n\nDestination file can not be created\. Terminating\.\.\.\n$/);
  assert.deepEqual(browser.errors, []);
});

test("the page makes no network request", async () => {
  const local = (url) => /^(file|data|blob):/.test(url);
  assert.deepEqual(browser.requests.filter((url) => !local(url)), []);
  assert.ok(browser.requests.some((url) => url.startsWith("file:")), "the page itself was seen");
});
