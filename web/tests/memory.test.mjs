// The page's memory over the split and the save of 2 GiB of few and of many missions, in one engine: bounded by the blocks in flight, a few numbers a mission.
import assert from "node:assert/strict";
import { closeSync, openSync, rmSync, statSync, writeSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { consoleText, engine, env, listed, openPage, scratch, split, text, treeMemory, waitFor, zipEntries } from "./browser.mjs";

const MiB = 1 << 20;
const GiB = 1 << 30;

// Over the split, Chromium and Firefox are held to 128 MiB over the few missions and to
// MANY_MORE more over the many, Chromium to 128 MiB over those too; over the whole job, the
// split and MISSIONS.zip saved, each fixture's `whole` for the engine. WebKit's figures are
// printed.
const LIMIT = 128 * MiB;
const MANY_MORE = 32 * MiB;

// The size of MISSIONS.zip for missions of `sizes`, named as the splitter names them, stored.
function zipSize(sizes) {
  const records = sizes.reduce((sum, size, i) => sum + 30 + 46 + 2 * `MISSIONS/almap${String(i + 1).padStart(2, "0")}.alm`.length + size, 0);
  return records + 22 + (sizes.length >= 0xffff ? 76 : 0);
}

// Saves MISSIONS.zip of the split shown and gives its size once it is saved. WebKit's driver
// has no download folder: there the page reads the Blob it handed over once through, as a
// save reads it. In the others, the saved file and its entries' sizes, each entry read to its
// end and its CRC-32 checked by zipEntries.
async function saveZip(session) {
  await session.click("#download");
  if (engine === "webkit") {
    await waitFor(session, () => window.tavrelinSaved["MISSIONS.zip"] !== undefined, null, 300_000);
    return session.evaluate(async () => {
      const zip = window.tavrelinSaved["MISSIONS.zip"];
      const reader = zip.stream().getReader();
      let read = 0;
      for (let part = await reader.read(); !part.done; part = await reader.read()) {
        read += part.value.length;
      }
      delete window.tavrelinSaved["MISSIONS.zip"];
      return read;
    });
  }
  const path = await session.saved("MISSIONS.zip", 300_000);
  return { path, entries: zipEntries(path).map(([, size]) => size) };
}

// A sparse file of 2 GiB with a mark at each of `marks`, which costs neither disk nor memory to
// read: only the marks are written, the rest are holes.
function sparseFile(path, marks) {
  const fd = openSync(path, "w");
  const mark = Buffer.from("M7R", "latin1");
  for (const at of marks) {
    writeSync(fd, mark, 0, 3, at);
  }
  writeSync(fd, Buffer.alloc(1), 0, 1, 2 * GiB - 1);
  closeSync(fd);
}

// The same 2 GiB with three missions and with 50,000: what the page keeps per mission is
// what the second grows by beyond the first.
const MANY = 50_000;
const SPACING = Math.floor((2 * GiB) / MANY);
const fixtures = [
  {
    what: "3 missions",
    marks: [0, GiB, 2 * GiB - 100],
    sizes: [GiB + 3, GiB - 100 + 3, 100],
    header: "3 missions found.",
    limited: ["chromium", "firefox"],
    // Few and large missions cost Chromium little to save (a Blob of the file's slices);
    // Firefox's split alone takes some 115 MiB of its 256.
    whole: { chromium: 128 * MiB, firefox: 256 * MiB },
    listed: 3,
    more: "",
    rows: [
      ["almap01.alm", GiB + 3],
      ["almap02.alm", GiB - 100 + 3],
      ["almap03.alm", 100],
    ],
  },
  {
    what: `${MANY.toLocaleString("en-US")} missions`,
    marks: Array.from({ length: MANY }, (_, k) => k * SPACING),
    sizes: Array.from({ length: MANY }, (_, k) => (k === MANY - 1 ? 2 * GiB - k * SPACING : SPACING + 3)),
    header: `${MANY.toLocaleString("en-US")} missions found.`,
    limited: ["chromium"],
    whole: { chromium: 256 * MiB, firefox: 256 * MiB },
    // A bounded list, and a line for the rest.
    listed: 500,
    more: `The list shows the first 500 of the ${MANY.toLocaleString("en-US")} missions; MISSIONS.zip holds them all.`,
    rows: [
      ["almap01.alm", SPACING + 3],
      ["almap02.alm", SPACING + 3],
    ],
  },
];

// Each fixture's growth and split time, for the comparison at the end.
const measured = new Map();

for (const fixture of fixtures) {
  const limited = fixture.limited.includes(engine);
  const wholeLimit = fixture.whole[engine];
  test(
    `2 GiB of ${fixture.what} split with the browser's memory grown by ${limited ? "at most 128 MiB" : "an amount shown"}, ` +
      `and saved as MISSIONS.zip within ${wholeLimit ? `${wholeLimit / MiB} MiB` : "an amount shown"}`,
    { timeout: 900_000 },
    async () => {
      const work = scratch();
      const input = join(work, "scenario.res");
      sparseFile(input, fixture.marks);
      const session = await openPage();
      try {
        // A first split starts the workers' WebAssembly and the page's lists; what is measured
        // is what the large split and its save add to that.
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
        const started = performance.now();
        let splitPeak;
        let seconds;
        let saved;
        try {
          await split(session, () => session.choose(input), 540_000);
          seconds = (performance.now() - started) / 1000;
          splitPeak = peak;
          saved = await saveZip(session);
        } finally {
          sampling = false;
          await sampler;
        }
        const wholeSeconds = (performance.now() - started) / 1000;
        const grown = splitPeak - before;
        const wholeGrown = peak - before;
        measured.set(fixture, { grown, seconds });
        console.log(
          `${engine}, ${fixture.what}: ${(before / MiB).toFixed(0)} MiB before the split, at most ${(splitPeak / MiB).toFixed(0)} MiB ` +
            `during it: +${(grown / MiB).toFixed(0)} MiB; split and listed in ${seconds.toFixed(2)} s; ` +
            `+${(wholeGrown / MiB).toFixed(0)} MiB until MISSIONS.zip was saved, ${wholeSeconds.toFixed(2)} s in all`,
        );
        assert.match(await consoleText(session), /Done!\n$/);
        assert.equal(await text(session, "#status #count"), fixture.header);
        const rows = await listed(session);
        assert.equal(rows.length, fixture.listed);
        assert.deepEqual(rows.slice(0, fixture.rows.length), fixture.rows);
        assert.equal(await text(session, "#missions-more"), fixture.more);
        if (engine === "webkit") {
          assert.equal(saved, zipSize(fixture.sizes));
        } else {
          assert.equal(statSync(saved.path).size, zipSize(fixture.sizes));
          assert.deepEqual(saved.entries, fixture.sizes);
        }
        if (limited) {
          assert.ok(grown <= LIMIT, `the browser's memory grew by ${(grown / MiB).toFixed(0)} MiB over the split`);
        }
        if (wholeLimit) {
          assert.ok(wholeGrown <= wholeLimit, `the browser's memory grew by ${(wholeGrown / MiB).toFixed(0)} MiB over the whole job`);
        }
      } finally {
        await session.close();
        rmSync(work, { recursive: true, force: true });
      }
    },
  );
}

test(`${MANY.toLocaleString("en-US")} missions cost the browser ${engine === "webkit" ? "an amount shown" : "at most 32 MiB"} more than 3`, (t) => {
  const [few, many] = fixtures.map((fixture) => measured.get(fixture));
  if (!few || !many) {
    t.skip("a fixture's split failed");
    return;
  }
  const more = many.grown - few.grown;
  console.log(
    `${engine}: ${fixtures[1].what} against ${fixtures[0].what}: ${more >= 0 ? "+" : ""}${(more / MiB).toFixed(0)} MiB ` +
      `(${(more / MANY).toFixed(0)} bytes a mission), ${(many.seconds / few.seconds).toFixed(2)}x the time`,
  );
  if (engine !== "webkit") {
    assert.ok(more <= MANY_MORE, `the browser grew by ${(more / MiB).toFixed(0)} MiB more over ${fixtures[1].what}`);
  }
});
