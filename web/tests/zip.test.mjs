// MISSIONS.zip past the classic format's 4 GiB, read by Python's zipfile and listed by Info-ZIP; its counts past 65,535 are in large.test.mjs.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, ftruncateSync, openSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { python, scratch } from "./browser.mjs";
import "../zip.js";

const { blob, list, parts, size, streamed } = globalThis.tavrelinZip;

// Writes the ZIP of `entries` as a sparse file: the headers where they go, and holes for the
// missions' bytes, which is what a resource file of zeros gives them.
function writeSparseZip(path, entries) {
  const zeros = { slice: (start, end) => ({ size: end - start }) };
  const fd = openSync(path, "w");
  let at = 0;
  try {
    for (const part of parts(zeros, entries, new Date(2024, 0, 2, 3, 4, 6))) {
      if (part instanceof Uint8Array) {
        writeSync(fd, part, 0, part.length, at);
        at += part.length;
      } else {
        at += part.size;
      }
    }
    ftruncateSync(fd, at);
  } finally {
    closeSync(fd);
  }
}

// What zipfile reads of each entry: its name, size, offset, date, and its first bytes.
const reader = `
import json, sys, zipfile
entries = []
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        with archive.open(info) as entry:
            head = entry.read(4)
        entries.append([info.filename, info.file_size, info.compress_size, info.header_offset,
                        list(info.date_time), head.hex()])
print(json.dumps(entries))
`;

test("a mission of 4 GiB or more, and missions that start past 4 GiB, take the ZIP64 records", () => {
  const work = scratch();
  try {
    const big = 2 ** 32 + 5;
    // zipfile checks the CRC of the small entries, which it reads to their end.
    const [crc10, crc7] = execFileSync(python, ["-c", "import zlib; print(zlib.crc32(bytes(10)), zlib.crc32(bytes(7)))"])
      .toString()
      .split(" ")
      .map(Number);
    const entries = [
      { name: "MISSIONS/almap01.alm", start: 0, end: 10, crc: crc10 },
      { name: "MISSIONS/almap02.alm", start: 0, end: big, crc: 0 },
      { name: "MISSIONS/almap03.alm", start: 0, end: 7, crc: crc7 },
    ];
    const path = join(work, "MISSIONS.zip");
    writeSparseZip(path, entries);
    const read = JSON.parse(execFileSync(python, ["-c", reader, path]).toString());
    // Info-ZIP lists the same, from the ZIP64 records (its test would read the 4 GiB entry,
    // whose CRC is left out here).
    const listed = execFileSync("unzip", ["-Zl", path]).toString();
    for (const entry of entries) {
      assert.match(listed, new RegExp(`\\s${entry.end - entry.start}\\s.*${entry.name}`), listed);
    }
    const header = (name) => 30 + name.length;
    const offsets = [0, header(entries[0].name) + 10];
    offsets.push(offsets[1] + header(entries[1].name) + 20 + big);
    assert.ok(offsets[2] > 2 ** 32);
    assert.deepEqual(
      read,
      entries.map((entry, i) => {
        const size = entry.end - entry.start;
        return [entry.name, size, size, offsets[i], [2024, 1, 2, 3, 4, 6], "00000000"];
      }),
    );
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("the ZIP built in chunks of memory holds the same bytes as the ZIP of slices", async () => {
  // Missions that overlap by their next one's mark, as the splitter cuts them, of sizes on
  // each side of the size that is copied, and chunks small enough to end between many.
  const file = new Blob([Uint8Array.from({ length: 200_000 }, (_, i) => (i * 31 + (i >> 9)) & 0xff)]);
  const sizes = [3, 4096, 4095, 10, 9000, 3, 30_000, 1, 4097, 2000, 2000, 2000, 50_000, 7];
  const entries = [];
  let at = 17;
  sizes.forEach((size, i) => {
    entries.push({ name: `MISSIONS/almap${String(i + 1).padStart(2, "0")}.alm`, start: at, end: at + size + 3, crc: i * 0x01010101 });
    at += size;
  });
  const when = new Date(2024, 0, 2, 3, 4, 6);
  const bytes = async (zip) => Buffer.from(await zip.arrayBuffer());
  const expected = await bytes(new Blob(parts(file, entries, when)));
  // What the missions under 4096 bytes take in the ZIP, headers and bytes: the copy limit just
  // holds them all, or all but one.
  const fits = entries
    .filter((entry) => entry.end - entry.start < 4096)
    .reduce((sum, entry) => sum + 30 + entry.name.length + entry.end - entry.start, 0);
  for (const [small, chunk, copied] of [
    [4096, 10_000, fits],
    [4096, 10_000, fits - 1],
    [4096, 10_000, 1 << 20],
    [4096, 1, 1 << 20],
    [1, 1 << 20, 1 << 20],
    [1 << 20, 8 << 20, 1 << 20],
    [1 << 20, 10_000, 25_000],
    [4096, 10_000, 20_000],
    [1 << 20, 8 << 20, 0],
  ]) {
    const built = [];
    const zip = await blob(file, list(entries), when, {
      small,
      chunk,
      copied,
      build: (inside) => {
        // Each goes to a worker as it is: a view into a larger buffer would send all of it.
        for (const array of Object.values(inside.entries).filter(ArrayBuffer.isView)) {
          assert.equal(array.byteLength, array.buffer.byteLength);
        }
        built.push(inside);
        return globalThis.tavrelinZip.chunkBlob(file, inside);
      },
    });
    const what = `small ${small}, chunk ${chunk}, copied ${copied}`;
    assert.ok((await bytes(zip)).equals(expected), what);
    assert.ok(built.every((inside) => inside.end - inside.start <= Math.max(chunk, small) + 3), what);
    // What is copied, headers and bytes, stays within its limit.
    assert.ok(built.reduce((sum, inside) => sum + inside.size, 0) <= copied, what);
    const copies = built.flatMap(({ entries: { starts, ends } }) => Array.from(starts, (start, i) => ends[i] - start));
    // Where they all fit, every small mission is copied, those after a large one too.
    const smaller = entries.filter((entry) => entry.end - entry.start < small);
    if (smaller.reduce((sum, entry) => sum + 30 + entry.name.length + entry.end - entry.start, 0) <= copied) {
      assert.equal(copies.length, smaller.length, what);
    }
  }
  // A file that ends before a mission's end, as one that shrank after its split, fails.
  await assert.rejects(blob(file.slice(0, 60_000), list(entries), when), { name: "NotReadableError" });
});

test("the streamed ZIP holds the same bytes as the ZIP of slices, however its blocks fall", async () => {
  // Missions that overlap by their next one's mark, one of no bytes, and one far from the
  // others in the file, so that a block reads several ranges.
  const file = new Blob([Uint8Array.from({ length: 400_000 }, (_, i) => (i * 31 + (i >> 9)) & 0xff)]);
  const sizes = [3, 4096, 4095, 10, 9000, 3, 30_000, 1, 4097, 2000, 2000, 2000, 50_000, 7, 0];
  const entries = [];
  let at = 17;
  sizes.forEach((size, i) => {
    entries.push({ name: `MISSIONS/almap${String(i + 1).padStart(2, "0")}.alm`, start: at, end: at + size + 3, crc: i * 0x01010101 });
    at += size;
  });
  entries.push({ name: "MISSIONS/almap99.alm", start: 300_000, end: 399_000, crc: 7 });
  const when = new Date(2024, 0, 2, 3, 4, 6);
  const bytes = async (zip) => Buffer.from(await zip.arrayBuffer());
  const expected = await bytes(new Blob(parts(file, entries, when)));
  assert.equal(size(list(entries)), expected.length);
  // Blocks smaller than a header, of a mission's size, and larger than the whole ZIP.
  for (const block of [1, 7, 100, 4096, 4099, 50_000, 1 << 20]) {
    const made = [];
    const zip = await streamed(file, list(entries), when, { block, made: (bytes) => made.push(bytes) });
    assert.equal(zip.type, "application/zip");
    assert.ok((await bytes(zip)).equals(expected), `block ${block}`);
    // What it says it has made grows to the entries' end, which the directory follows.
    assert.ok(made.every((bytes, i) => i === 0 || bytes > made[i - 1]), `block ${block}`);
    assert.equal(made.at(-1), expected.length - directorySize(expected), `block ${block}`);
  }
  // A file that ends before a mission's end, as one that shrank after its split, fails with
  // the file's own error.
  await assert.rejects(streamed(file.slice(0, 60_000), list(entries), when), { name: "NotReadableError" });
});

// The central directory's size and its end records', from the end of a classic ZIP.
const directorySize = (zip) => zip.readUInt32LE(zip.length - 22 + 12) + 22;
