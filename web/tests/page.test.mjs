// The page in one browser engine: the console tool's text, its missions and its ZIP, byte for byte.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  axeViolations,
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
  assert.match(await text(session, "#header"), /^6 missions; [0-9,]+ header bytes? came before the first\.$/);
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

test("marks that straddle the edges of the page's reads", async () => {
  // Filler without "M", and marks that straddle each 16 MiB edge (a multiple of the page's
  // reads and pieces) at another offset.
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
  assert.equal(await text(session, "#header"), "4 missions; 6 header bytes came before the first.");
});

test("a mark that ends at the last edge, with two bytes after it", async () => {
  // The last read is shorter than a mark: the mark is counted only by the bytes in it.
  const bytes = Buffer.alloc((8 << 20) + 2, "x");
  bytes.write("hdM7R", 0, "latin1");
  bytes.write("M7R", (8 << 20) - 3, "latin1");
  const input = join(work, "last-edge.res");
  writeFileSync(input, bytes);
  await choose(session, input);
  const native = await expectSameAsNative(input);
  assert.deepEqual([...native.missions.keys()].sort(), ["almap01.alm", "almap02.alm"]);
  assert.equal(native.missions.get("almap02.alm").length, 5);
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

  // A file dropped while another is being split is refused, in words that hold when both
  // are called scenario.res, and the refusal goes when that split ends. The split is held
  // by a first read that waits for the test.
  await session.evaluate(() => {
    window.slice = Blob.prototype.slice;
    Blob.prototype.slice = function held(...range) {
      Blob.prototype.slice = window.slice;
      const part = window.slice.apply(this, range);
      part.arrayBuffer = async () => {
        await new Promise((resolve) => (window.releaseSplit = resolve));
        return Blob.prototype.arrayBuffer.call(part);
      };
      return part;
    };
  });
  await split(session, async () => {
    await drop(session, "M7RheldM7Rback", "scenario.res");
    await waitFor(session, () => typeof window.releaseSplit === "function");
    await drop(session, "M7Rlate", "scenario.res");
    assert.equal(
      await text(session, "#status #refusal"),
      "Still splitting the first file; choose the new one again once it is done.",
    );
    await session.evaluate(() => window.releaseSplit());
  });
  await session.evaluate(() => delete window.releaseSplit);
  assert.equal(await text(session, "#status #refusal"), "", "the refusal outlived its split");
  assert.equal(await text(session, "#status #header"), "2 missions; 0 header bytes came before the first.");
  assert.deepEqual(await listed(session), [
    ["almap01.alm", 10],
    ["almap02.alm", 7],
  ]);
  assert.deepEqual(await session.errors(), []);
});

test("a file that cannot be read on gives the read-error message and keeps the missions read in full", async () => {
  // The file ends early, as one that shrank or vanished after it was chosen: a read gives
  // its first 11 bytes.
  await session.evaluate(() => {
    window.slice = Blob.prototype.slice;
    Blob.prototype.slice = function shrunk(start, end) {
      return window.slice.call(this, start, Math.min(end, 11));
    };
  });
  await split(session, () => drop(session, "M7RoneM7RtwoM7Rthree", "scenario.res"));
  await session.evaluate(() => (Blob.prototype.slice = window.slice));
  assert.match(await consoleText(session), /Extracting in progress\.\.\. \nSCENARIO\.RES can not be read\. Terminating\.\.\.\n$/);
  assert.deepEqual(await listed(session), [["almap01.alm", 9]]);
  assert.deepEqual(await session.errors(), []);
});

test("on a phone the actions come into view after a split, and the focus stays where it was", async () => {
  await session.viewport(390, 844);
  await session.evaluate(() => window.scrollTo(0, 0));
  const focusedBefore = await session.evaluate(() => document.activeElement?.id ?? "");
  await choose(session, env("TAVRELIN_SAMPLE"));
  const [bottom, height, focused] = await session.evaluate(() => [
    document.querySelector(".actions").getBoundingClientRect().bottom,
    window.innerHeight,
    document.activeElement?.id ?? "",
  ]);
  await session.viewport(1280, 800);
  assert.ok(bottom <= height, `the actions end at ${bottom}, below the window's ${height}`);
  assert.equal(focused, focusedBefore);
});

test("one mission: the count in the singular", async () => {
  await split(session, () => drop(session, "hM7Ronly", "scenario.res"));
  assert.equal(await text(session, "#status #header"), "1 mission; 1 header byte came before it.");
});

test("a file changed on disk after its split: Download says so where the browser notices", async () => {
  const input = join(work, "changing.res");
  writeFileSync(input, "M7RoneM7Rtwo");
  await choose(session, input);
  await new Promise((resolve) => setTimeout(resolve, 1100));
  writeFileSync(input, "M7RchangedM7RandlongerM7R");
  rmSync(join(session.downloads, "MISSIONS.zip"), { force: true });
  await session.click("#download");
  const changed = "changing.res changed since it was split; choose it again.";
  if (engine === "chromium") {
    await waitFor(session, () => document.querySelector("#notice").textContent !== "", null, 10_000);
    assert.equal(await text(session, "#status #notice"), changed);
  } else {
    // Firefox and WebKit may read what is on disk now; either way nothing goes unhandled.
    const saved = await session.saved("MISSIONS.zip", 10_000).catch(() => null);
    const notice = await text(session, "#status #notice");
    assert.ok(saved !== null || notice === changed, notice);
  }
  assert.deepEqual(await session.errors(), []);
});

// A folder of the page's own in place of the player's: its files are kept as Blobs, the
// write of `failAt` (a mission's name) fails, and the write of `holdAt` waits for the test.
function fakeFolder(session, { failAt = "", holdAt = "" } = {}) {
  return session.evaluate(
    (failAt, holdAt) => {
      window.folderFiles = {};
      window.showDirectoryPicker = async () => ({
        name: "game",
        getDirectoryHandle: async () => ({
          getFileHandle: async (name) => {
            if (name === holdAt) {
              await new Promise((resolve) => (window.releaseWrite = resolve));
            }
            if (name === failAt) {
              throw new DOMException("not allowed", "NotAllowedError");
            }
            return {
              createWritable: async () => {
                const parts = [];
                return {
                  write: async (part) => parts.push(part),
                  close: async () => (window.folderFiles[name] = new Blob(parts)),
                  abort: async () => {},
                };
              },
            };
          },
        }),
      });
    },
    failAt,
    holdAt,
  );
}

test("the folder write shows its progress, cannot be started twice, and says what a failure wrote", async () => {
  await choose(session, env("TAVRELIN_SAMPLE"));
  const offered = await session.evaluate(() => !document.querySelector("#save-folder").hidden);
  assert.equal(offered, engine === "chromium", "only Chromium has showDirectoryPicker");
  if (!offered) {
    return;
  }
  const native = runNative(env("TAVRELIN_SAMPLE"));
  await fakeFolder(session, { holdAt: "almap03.alm" });
  await session.click("#save-folder");
  await waitFor(session, () => typeof window.releaseWrite === "function");
  // The missions are written together: the others finish, and the line names the one held.
  await waitFor(session, () => document.querySelector("#notice").textContent === "Writing almap03.alm, 6 of 6…");
  assert.deepEqual(
    await session.evaluate(() => ["#download", "#save-folder", "#scenario"].map((s) => document.querySelector(s).disabled)),
    [true, true, true],
  );
  assert.equal(await session.evaluate(() => !document.querySelector("#progress").hidden), true);
  // A file dropped meanwhile is refused beside the progress, and the refusal goes with the write.
  await drop(session, "M7Rlate", "scenario.res");
  assert.equal(
    await text(session, "#status #refusal"),
    "Still writing MISSIONS into the folder; choose the file again once that is done.",
  );
  assert.equal(await text(session, "#status #notice"), "Writing almap03.alm, 6 of 6…");
  await session.evaluate(() => window.releaseWrite());
  await waitFor(session, () => !document.querySelector("#save-folder").disabled);
  assert.equal(await text(session, "#status #notice"), "6 missions written to game/MISSIONS.");
  assert.equal(await text(session, "#status #refusal"), "");
  const written = await session.evaluate(async () =>
    Promise.all(
      Object.entries(window.folderFiles).map(async ([name, blob]) => [name, [...new Uint8Array(await blob.arrayBuffer())]]),
    ),
  );
  assert.deepEqual(
    byName(written.map(([name, bytes]) => [name, Buffer.from(bytes).toString("hex")])),
    byName([...native.missions].map(([name, bytes]) => [name, bytes.toString("hex")])),
  );

  // A failure part way: the destination message, and a sentence saying which mission failed
  // and how many were written; the others, begun with it, are written in full.
  await fakeFolder(session, { failAt: "almap04.alm" });
  await session.click("#save-folder");
  await waitFor(session, () => document.querySelector("#console").textContent.endsWith("Terminating...\n"));
  assert.match(await consoleText(session), /\n\nDestination file can not be created\. Terminating\.\.\.\n$/);
  assert.equal(
    await text(session, "#status #notice"),
    "Writing almap04.alm into game/MISSIONS failed (NotAllowedError); of 6 missions, 5 were written.",
  );
  assert.deepEqual(
    await session.evaluate(() => Object.keys(window.folderFiles).sort()),
    ["almap01.alm", "almap02.alm", "almap03.alm", "almap05.alm", "almap06.alm"],
  );

  // A cancelled picker says nothing; one that fails says so.
  for (const [name, sentence] of [
    ["AbortError", ""],
    ["SecurityError", "The folder could not be opened (SecurityError); nothing was written."],
  ]) {
    await session.evaluate((name) => {
      window.showDirectoryPicker = async () => {
        throw new DOMException("picker", name);
      };
    }, name);
    await session.click("#save-folder");
    await waitFor(session, () => !document.querySelector("#save-folder").disabled);
    assert.equal(await text(session, "#status #notice"), sentence, name);
  }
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

test("axe-core finds nothing on a desktop and a phone, light and dark, before a file and after a split", async (t) => {
  if (engine === "chromium") {
    t.skip("Chromium's run is in players.test.mjs, with more states");
    return;
  }
  const found = [];
  for (const dark of [false, true]) {
    const page = await openPage({ dark });
    try {
      for (const state of ["before a file", "after a split"]) {
        if (state === "after a split") {
          await choose(page, env("TAVRELIN_SAMPLE"));
        }
        for (const [width, height] of [
          [1280, 800],
          [390, 844],
        ]) {
          await page.viewport(width, height);
          const lines = await axeViolations(page);
          const scheme = dark ? "dark" : "light";
          found.push(...lines.map((line) => `${state}, ${width}x${height}, ${scheme}: ${line}`));
          if (state === "after a split" && width === 390) {
            await page.screenshot(screenshotPath(`axe-${scheme}`));
          }
        }
      }
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(found, []);
});

test("the page makes no network request", async () => {
  const local = (url) => /^(file|data|blob):/.test(url);
  assert.deepEqual((await session.requests()).filter((url) => !local(url)), []);
});
