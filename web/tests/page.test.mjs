// The page in one browser engine: the console tool's text, its missions and its ZIP, byte for byte.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  byName,
  choose,
  consoleText,
  cp437ToText,
  downloadZip,
  drop,
  engine,
  env,
  expectedEntries,
  listed,
  openPage,
  runNative,
  scratch,
  screenshotPath,
  split,
  text,
  waitFor,
  zipEntries,
} from "./browser.mjs";

const work = scratch();
let session;

before(async () => {
  session = await openPage();
});
after(async () => {
  await session?.close();
});

// What the page must show and save for `input`: what the native tool writes for it.
async function expectSameAsNative(input) {
  const native = runNative(input);
  assert.equal(await consoleText(session), cp437ToText(native.console));
  assert.deepEqual(
    byName(await listed(session)),
    byName([...native.missions].map(([name, bytes]) => [name, bytes.length])),
  );
  if (native.missions.size > 0) {
    assert.deepEqual(byName(await downloadZip(session)), byName(expectedEntries(native.missions)));
  }
  assert.deepEqual(await session.errors(), []);
  return native;
}

test("the sample splits as the native tool splits it", async () => {
  await choose(session, env("TAVRELIN_SAMPLE"));
  const native = await expectSameAsNative(env("TAVRELIN_SAMPLE"));
  assert.equal(native.missions.size, 6);
  assert.match(await consoleText(session), /┌─{40}┐\n│ +Tavrelin v\.[0-9.]+ +│\n/);
  assert.match(await text(session, "#header"), /^[0-9,]+ header bytes? came before/);
  assert.equal(await text(session, "#source"), `scenario.res, ${readFileSync(env("TAVRELIN_SAMPLE")).length.toLocaleString("en-US")} bytes`);
  await session.viewport(1280, 800);
  await session.screenshot(screenshotPath("desktop"));
  await session.viewport(390, 844);
  await session.screenshot(screenshotPath("phone"));
  // The box fits a phone's width: nothing to scroll sideways.
  const [scrollWidth, clientWidth] = await session.evaluate(() => {
    const box = document.querySelector("#console");
    return [box.scrollWidth, box.clientWidth];
  });
  assert.ok(scrollWidth <= clientWidth, `the console box scrolls: ${scrollWidth} > ${clientWidth}`);
  await session.viewport(1280, 800);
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
  await choose(session, input);
  const native = await expectSameAsNative(input);
  assert.equal(native.missions.size, 4);
  assert.equal(await text(session, "#header"), "6 header bytes came before the first mission.");
});

test("150 missions: the names go on past almap99", async () => {
  const input = join(work, "many.res");
  execFileSync(env("TAVRELIN_MAKE_SCENARIO"), [input, "300000", "150", "7"]);
  await choose(session, input);
  const native = await expectSameAsNative(input);
  assert.ok(native.missions.has("almap150.alm"));
});

for (const [what, content] of [
  ["an empty file", ""],
  ["a file with no mission mark", "M7M7R m7r MM7R plain bytes"],
]) {
  test(`${what}: Done!, no missions, and a plain word on why`, async () => {
    const input = join(work, "nomark.res");
    writeFileSync(input, content);
    await choose(session, input);
    await expectSameAsNative(input);
    assert.match(await consoleText(session), /Extracting in progress\.\.\. Done!\n$/);
    assert.equal(
      await text(session, "#status #verdict"),
      "This file holds no mission mark, so it is probably not the game's resource file.",
    );
    assert.equal(await session.evaluate(() => document.querySelector("#download").disabled), true);
    assert.equal(await session.evaluate(() => document.querySelector("#missions").hidden), true);
  });
}

test("a file dropped on the page, whatever its name, and one mission saved from the list", async () => {
  await split(session, () => drop(session, "headM7RoneM7Rtwo", "SCENARIO.RES"));
  assert.deepEqual(await listed(session), [
    ["almap01.alm", 9],
    ["almap02.alm", 6],
  ]);
  await session.click("#missions tbody tr:nth-child(2) button");
  assert.equal(readFileSync(await session.saved("almap02.alm", 10_000), "latin1"), "M7Rtwo");
  assert.deepEqual(await session.errors(), []);
});

test("a download saves the split it was clicked for, and a file dropped during a split is refused", async () => {
  await split(session, () => drop(session, "M7RfirstM7Rfile", "first.res"));
  // Clicked, then another file at once: the ZIP holds the first file's missions.
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  await session.click("#download");
  await split(session, () => drop(session, "M7RsecondM7RfileM7Rhere", "second.res"));
  const first = zipEntries(await session.saved("MISSIONS.zip", 10_000));
  assert.deepEqual(
    first.map(([name, size]) => [name, size]),
    [
      ["MISSIONS/almap01.alm", 11],
      ["MISSIONS/almap02.alm", 7],
    ],
  );

  // A file dropped while a large one is being split waits for nothing and changes nothing.
  const large = join(work, "edges.res");
  await split(session, async () => {
    await session.choose(large);
    await waitFor(session, () => document.querySelector("#source").textContent.startsWith("edges.res"));
    await drop(session, "M7Rlate", "late.res");
  });
  assert.match(await text(session, "#status #notice"), /^Still splitting edges\.res: choose late\.res again once it has ended\.$/);
  assert.equal((await listed(session)).length, 4);
  assert.deepEqual(await session.errors(), []);
});

test("a file that cannot be read on gives the read-error message and keeps the missions read in full", async () => {
  // The read fails part way, as it would for a file that changed or vanished after it was chosen.
  await session.evaluate(() => {
    window.readable = Blob.prototype.stream;
    Blob.prototype.stream = function failing() {
      const head = this.slice(0, 11);
      return new ReadableStream({
        async start(controller) {
          controller.enqueue(new Uint8Array(await head.arrayBuffer()));
          controller.error(new DOMException("gone", "NotReadableError"));
        },
      });
    };
  });
  await split(session, () => drop(session, "M7RoneM7RtwoM7Rthree", "scenario.res"));
  await session.evaluate(() => (Blob.prototype.stream = window.readable));
  assert.match(await consoleText(session), /Extracting in progress\.\.\. \nSCENARIO\.RES can not be read\. Terminating\.\.\.\n$/);
  assert.deepEqual(await listed(session), [["almap01.alm", 9]]);
  assert.deepEqual(await session.errors(), []);
});

test("a folder that cannot be written gives the destination message, where the browser offers folders", async () => {
  await choose(session, env("TAVRELIN_SAMPLE"));
  const offered = await session.evaluate(() => !document.querySelector("#save-folder").hidden);
  assert.equal(offered, engine === "chromium", "only Chromium has showDirectoryPicker");
  if (!offered) {
    return;
  }
  await session.evaluate(() => {
    window.showDirectoryPicker = async () => ({
      name: "game",
      getDirectoryHandle: async () => {
        throw new DOMException("not allowed", "NotAllowedError");
      },
    });
  });
  await session.click("#save-folder");
  await waitFor(session, () => document.querySelector("#console").textContent.endsWith("Terminating...\n"));
  assert.match(await consoleText(session), /Done!\n\nDestination file can not be created\. Terminating\.\.\.\n$/);
  assert.deepEqual(await session.errors(), []);
});

test("in dark mode the console box stands out from the page", async () => {
  const dark = await openPage({ dark: true });
  try {
    await choose(dark, env("TAVRELIN_SAMPLE"));
    await dark.screenshot(screenshotPath("dark"));
    const [isDark, page, box, edge] = await dark.evaluate(() => {
      const style = getComputedStyle(document.querySelector("#console"));
      return [
        matchMedia("(prefers-color-scheme: dark)").matches,
        getComputedStyle(document.body).backgroundColor,
        style.backgroundColor,
        style.borderTopColor,
      ];
    });
    assert.ok(isDark, "the engine was asked for dark mode");
    assert.notEqual(edge, page, "the box's edge shows against the page");
    assert.notEqual(box, page);
  } finally {
    await dark.close();
  }
});

test("the page makes no network request", async () => {
  const local = (url) => /^(file|data|blob):/.test(url);
  assert.deepEqual((await session.requests()).filter((url) => !local(url)), []);
});
