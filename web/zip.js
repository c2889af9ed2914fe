// MISSIONS.zip from the chosen file: each mission's headers, then its bytes, as slices of the file
// or, for runs of small missions, as chunks of memory read from it.
//
// Stored entries (the missions do not compress much, and a stored entry is a plain copy), with
// the ZIP64 records where a size, an offset or the count does not fit the classic fields.
"use strict";

globalThis.tavrelinZip = (() => {
  const MAX_16 = 0xffff;
  const MAX_32 = 0xffffffff;
  const encoder = new TextEncoder();

  // Little-endian fields, written in order.
  class Fields {
    constructor(size) {
      this.bytes = new Uint8Array(size);
      this.view = new DataView(this.bytes.buffer);
      this.at = 0;
    }
    u16(value) {
      this.view.setUint16(this.at, value, true);
      this.at += 2;
      return this;
    }
    u32(value) {
      this.view.setUint32(this.at, value, true);
      this.at += 4;
      return this;
    }
    u64(value) {
      this.view.setBigUint64(this.at, BigInt(value), true);
      this.at += 8;
      return this;
    }
    raw(bytes) {
      this.bytes.set(bytes, this.at);
      this.at += bytes.length;
      return this;
    }
  }

  // MS-DOS time and date, in local time as ZIP tools show them; 1980 is the earliest.
  function dosTime(date) {
    const year = Math.max(date.getFullYear(), 1980);
    return {
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
  }

  // A ZIP built an entry at a time ({ name, start, end, crc }: bytes start..end of `file`);
  // finish() gives its parts, for new Blob(parts).
  function writer(file, when = new Date()) {
    const { time, date } = dosTime(when);
    const result = [];
    const central = [];
    let offset = 0;
    function add(entry) {
      const name = encoder.encode(entry.name);
      const size = entry.end - entry.start;
      const bigSize = size >= MAX_32;
      const bigOffset = offset >= MAX_32;
      const version = bigSize || bigOffset ? 45 : 20;
      const common = (fields) =>
        fields
          .u16(version)
          .u16(0)
          .u16(0)
          .u16(time)
          .u16(date)
          .u32(entry.crc >>> 0)
          .u32(bigSize ? MAX_32 : size)
          .u32(bigSize ? MAX_32 : size)
          .u16(name.length);

      const localExtra = bigSize ? 20 : 0;
      const local = new Fields(30 + name.length + localExtra).u32(0x04034b50);
      common(local).u16(localExtra).raw(name);
      if (bigSize) {
        local.u16(0x0001).u16(16).u64(size).u64(size);
      }
      result.push(local.bytes, file.slice(entry.start, entry.end));

      const centralExtra = (bigSize ? 16 : 0) + (bigOffset ? 8 : 0);
      const record = new Fields(46 + name.length + (centralExtra > 0 ? 4 + centralExtra : 0));
      common(record.u32(0x02014b50).u16(45))
        .u16(centralExtra > 0 ? 4 + centralExtra : 0)
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(bigOffset ? MAX_32 : offset)
        .raw(name);
      if (centralExtra > 0) {
        record.u16(0x0001).u16(centralExtra);
        if (bigSize) {
          record.u64(size).u64(size);
        }
        if (bigOffset) {
          record.u64(offset);
        }
      }
      central.push(record.bytes);
      offset += local.bytes.length + size;
    }

    function finish() {
      const centralSize = central.reduce((sum, record) => sum + record.length, 0);
      const count = central.length;
      const zip64 = count >= MAX_16 || centralSize >= MAX_32 || offset >= MAX_32;
      const parts = [...result, ...central];
      if (zip64) {
        const end64 = new Fields(56 + 20)
          .u32(0x06064b50)
          .u64(44)
          .u16(45)
          .u16(45)
          .u32(0)
          .u32(0)
          .u64(count)
          .u64(count)
          .u64(centralSize)
          .u64(offset);
        end64.u32(0x07064b50).u32(0).u64(offset + centralSize).u32(1);
        parts.push(end64.bytes);
      }
      const end = new Fields(22)
        .u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(zip64 ? MAX_16 : count)
        .u16(zip64 ? MAX_16 : count)
        .u32(zip64 ? MAX_32 : centralSize)
        .u32(zip64 ? MAX_32 : offset)
        .u16(0);
      parts.push(end.bytes);
      return parts;
    }

    return { add, finish };
  }

  // The parts of the ZIP of `entries`, all at once.
  function parts(file, entries, when) {
    const zip = writer(file, when);
    entries.forEach(zip.add);
    return zip.finish();
  }

  // Chromium's and Firefox's saves cost about 0.2 ms per slice of a file in the Blob saved,
  // whatever its size: 50,000 missions as slices took 36 s to save in Chromium, where the file
  // alone took 0.2 s. So consecutive missions smaller than SMALL are read and copied, headers
  // and bytes, into chunks of memory of up to CHUNK bytes, READS at a time; a larger mission
  // stays a slice. What the save holds in memory is then the small missions' bytes, kept by
  // the browser for as long as the ZIP's Blob lives (a larger mission costs nothing); the
  // chunks being built add READS x 2 x CHUNK.
  //
  // Chromium saves no Blob that holds more than some hundreds of MiB of memory (one of 512 MiB
  // never appeared in the download folder, and no error said so), so at most COPIED bytes of a
  // ZIP are copies; past them every mission is a slice, and the save slower.
  const SMALL = 1 << 20;
  const CHUNK = 8 << 20;
  const READS = 4;
  const COPIED = 256 << 20;

  // One chunk's Blob: its headers, and its missions' bytes read from `file` in one slice.
  // `chunk` is { parts, size, start, end }, its parts headers (Uint8Array) and ranges of the
  // file ({ start, end }), which lie in start..end.
  async function chunkBlob(file, { parts: inside, size, start, end }) {
    const bytes = start < end ? new Uint8Array(await file.slice(start, end).arrayBuffer()) : new Uint8Array(0);
    if (bytes.length !== Math.max(end - start, 0)) {
      throw new DOMException("the file ended before its size", "NotReadableError");
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const part of inside) {
      const piece = part instanceof Uint8Array ? part : bytes.subarray(part.start - start, part.end - start);
      out.set(piece, at);
      at += piece.length;
    }
    return new Blob([out]);
  }

  // The ZIP of `entries` as one Blob; rejects if the file can no longer be read. `build` makes
  // each chunk's Blob (by default chunkBlob(file, chunk)), READS at a time.
  async function blob(file, entries, when, { small = SMALL, chunk = CHUNK, copied = COPIED, build = (inside) => chunkBlob(file, inside) } = {}) {
    // The ranges of the file, each where its slice goes among the parts.
    const ranges = { slice: (start, end) => ({ start, end, size: end - start }) };
    const laid = parts(ranges, entries, when);
    const pieces = [];
    const chunks = [];
    let open = null;
    let left = copied;
    for (const part of laid) {
      const range = part instanceof Uint8Array ? null : part;
      if (range && (range.size >= small || range.size > left)) {
        open = null;
        // A small mission that no longer fits ends the copies: the rest are slices.
        left = range.size >= small ? left : 0;
        pieces.push(file.slice(range.start, range.end));
        continue;
      }
      // Past the copies, headers and the records at the end go in as they are.
      if (!range && left === 0) {
        pieces.push(part);
        continue;
      }
      left -= range ? range.size : 0;
      // A chunk ends only before a header, so that each header goes with the bytes after it.
      const size = range ? range.size : part.length;
      if (!open || (!range && open.size + size > chunk)) {
        open = { parts: [], size: 0, start: Infinity, end: 0, at: pieces.length };
        chunks.push(open);
        pieces.push(null);
      }
      open.parts.push(part);
      open.size += size;
      if (range) {
        open.start = Math.min(open.start, range.start);
        open.end = Math.max(open.end, range.end);
      }
    }
    let next = 0;
    const reader = async () => {
      while (next < chunks.length) {
        const { at, ...inside } = chunks[next++];
        pieces[at] = await build(inside);
      }
    };
    await Promise.all(Array.from({ length: READS }, reader));
    return new Blob(pieces, { type: "application/zip" });
  }

  return { writer, parts, blob, chunkBlob };
})();
