// MISSIONS.zip from the chosen file: each mission's headers, then its bytes, as slices of the file, as chunks of memory read from it, or as a stream of the whole ZIP's bytes.
//
// Stored entries (the missions do not compress much, and a stored entry is a plain copy), with
// the ZIP64 records where a size, an offset or the count does not fit the classic fields.
"use strict";

globalThis.tavrelinZip = (() => {
  const MAX_16 = 0xffff;
  const MAX_32 = 0xffffffff;
  const encoder = new TextEncoder();

  // MS-DOS time and date, in local time as ZIP tools show them; 1980 is the earliest.
  function dosTime(date) {
    const year = Math.max(date.getFullYear(), 1980);
    return {
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
  }

  // The entries of a ZIP as a few numbers each, the shape the split gives its missions in:
  // { count, starts, ends, crcs, names, nameEnds }, entry i being bytes starts[i]..ends[i] of
  // the file, named by names' bytes nameEnds[i - 1]..nameEnds[i]. Thousands of missions then
  // cost no object each: 50,000 as objects took Chromium half a second to lay out and to send
  // to the workers.
  function list(entries) {
    const names = entries.map((entry) => encoder.encode(entry.name));
    const nameEnds = new Uint32Array(names.length);
    const all = new Uint8Array(names.reduce((sum, name) => sum + name.length, 0));
    let at = 0;
    names.forEach((name, i) => {
      all.set(name, at);
      at += name.length;
      nameEnds[i] = at;
    });
    return {
      count: entries.length,
      starts: Float64Array.from(entries, (entry) => entry.start),
      ends: Float64Array.from(entries, (entry) => entry.end),
      crcs: Uint32Array.from(entries, (entry) => entry.crc >>> 0),
      names: all,
      nameEnds,
    };
  }

  // `entries` (a list) with each name put in `folder`.
  function inFolder(entries, folder) {
    const prefix = encoder.encode(`${folder}/`);
    const names = new Uint8Array(entries.names.length + entries.count * prefix.length);
    const nameEnds = new Uint32Array(entries.count);
    let at = 0;
    for (let i = 0; i < entries.count; i++) {
      names.set(prefix, at);
      names.set(entries.names.subarray(i === 0 ? 0 : entries.nameEnds[i - 1], entries.nameEnds[i]), at + prefix.length);
      at += prefix.length + entries.nameEnds[i] - (i === 0 ? 0 : entries.nameEnds[i - 1]);
      nameEnds[i] = at;
    }
    return { ...entries, names, nameEnds };
  }

  // Entries first..first+count-1 of `entries` (count at least 1) as a list of their own.
  function sublist(entries, first, count) {
    const nameStart = first === 0 ? 0 : entries.nameEnds[first - 1];
    return {
      count,
      starts: Float64Array.from(entries.starts.slice(first, first + count)),
      ends: Float64Array.from(entries.ends.slice(first, first + count)),
      crcs: Uint32Array.from(entries.crcs.slice(first, first + count)),
      names: entries.names.slice(nameStart, entries.nameEnds[first + count - 1]),
      nameEnds: Uint32Array.from(entries.nameEnds.slice(first, first + count), (end) => end - nameStart),
    };
  }

  const nameStart = (entries, i) => (i === 0 ? 0 : entries.nameEnds[i - 1]);
  const nameLength = (entries, i) => entries.nameEnds[i] - nameStart(entries, i);
  const sizeOf = (entries, i) => entries.ends[i] - entries.starts[i];

  // The size of entry i's local header.
  const localSize = (entries, i) => 30 + nameLength(entries, i) + (sizeOf(entries, i) >= MAX_32 ? 20 : 0);

  // The fields the local header and the central record share, from "version needed" on.
  function common(view, at, entries, i, version, stamp) {
    const size = sizeOf(entries, i);
    const bigSize = size >= MAX_32;
    view.setUint16(at, version, true);
    view.setUint16(at + 2, 0, true);
    view.setUint16(at + 4, 0, true);
    view.setUint16(at + 6, stamp.time, true);
    view.setUint16(at + 8, stamp.date, true);
    view.setUint32(at + 10, entries.crcs[i] >>> 0, true);
    view.setUint32(at + 14, bigSize ? MAX_32 : size, true);
    view.setUint32(at + 18, bigSize ? MAX_32 : size, true);
    view.setUint16(at + 22, nameLength(entries, i), true);
    return at + 24;
  }

  function name(bytes, at, entries, i) {
    bytes.set(entries.names.subarray(nameStart(entries, i), entries.nameEnds[i]), at);
    return at + nameLength(entries, i);
  }

  // Writes entry i's local header at `at` of `bytes` (`view` over the same), the entry itself
  // starting at `offset` of the ZIP; gives where the header ends.
  function writeLocal(bytes, view, at, entries, i, offset, stamp) {
    const size = sizeOf(entries, i);
    const bigSize = size >= MAX_32;
    view.setUint32(at, 0x04034b50, true);
    at = common(view, at + 4, entries, i, bigSize || offset >= MAX_32 ? 45 : 20, stamp);
    view.setUint16(at, bigSize ? 20 : 0, true);
    at = name(bytes, at + 2, entries, i);
    if (bigSize) {
      view.setUint16(at, 0x0001, true);
      view.setUint16(at + 2, 16, true);
      view.setBigUint64(at + 4, BigInt(size), true);
      view.setBigUint64(at + 12, BigInt(size), true);
      at += 20;
    }
    return at;
  }

  // Entry i's local header on its own.
  function localHeader(entries, i, offset, stamp) {
    const bytes = new Uint8Array(localSize(entries, i));
    writeLocal(bytes, new DataView(bytes.buffer), 0, entries, i, offset, stamp);
    return bytes;
  }

  // Where each entry's local header starts in the ZIP, and where the last entry ends.
  function offsets(entries) {
    const at = new Float64Array(entries.count);
    let offset = 0;
    for (let i = 0; i < entries.count; i++) {
      at[i] = offset;
      offset += localSize(entries, i) + sizeOf(entries, i);
    }
    return { at, end: offset };
  }

  // The central directory and the end records, in one piece.
  function directory(entries, laid, stamp) {
    const { count } = entries;
    const extra = (i) => (sizeOf(entries, i) >= MAX_32 ? 16 : 0) + (laid.at[i] >= MAX_32 ? 8 : 0);
    let centralSize = 0;
    for (let i = 0; i < count; i++) {
      centralSize += 46 + nameLength(entries, i) + (extra(i) > 0 ? 4 + extra(i) : 0);
    }
    const offset = laid.end;
    const zip64 = count >= MAX_16 || centralSize >= MAX_32 || offset >= MAX_32;
    const bytes = new Uint8Array(centralSize + (zip64 ? 76 : 0) + 22);
    const view = new DataView(bytes.buffer);
    let at = 0;
    for (let i = 0; i < count; i++) {
      const size = sizeOf(entries, i);
      const bigSize = size >= MAX_32;
      const bigOffset = laid.at[i] >= MAX_32;
      const more = extra(i);
      view.setUint32(at, 0x02014b50, true);
      view.setUint16(at + 4, 45, true);
      at = common(view, at + 6, entries, i, bigSize || bigOffset ? 45 : 20, stamp);
      view.setUint16(at, more > 0 ? 4 + more : 0, true);
      // Comment length, disk, internal and external attributes: none.
      view.setUint16(at + 2, 0, true);
      view.setUint16(at + 4, 0, true);
      view.setUint16(at + 6, 0, true);
      view.setUint32(at + 8, 0, true);
      view.setUint32(at + 12, bigOffset ? MAX_32 : laid.at[i], true);
      at = name(bytes, at + 16, entries, i);
      if (more > 0) {
        view.setUint16(at, 0x0001, true);
        view.setUint16(at + 2, more, true);
        at += 4;
        if (bigSize) {
          view.setBigUint64(at, BigInt(size), true);
          view.setBigUint64(at + 8, BigInt(size), true);
          at += 16;
        }
        if (bigOffset) {
          view.setBigUint64(at, BigInt(laid.at[i]), true);
          at += 8;
        }
      }
    }
    if (zip64) {
      view.setUint32(at, 0x06064b50, true);
      view.setBigUint64(at + 4, 44n, true);
      view.setUint16(at + 12, 45, true);
      view.setUint16(at + 14, 45, true);
      view.setUint32(at + 16, 0, true);
      view.setUint32(at + 20, 0, true);
      view.setBigUint64(at + 24, BigInt(count), true);
      view.setBigUint64(at + 32, BigInt(count), true);
      view.setBigUint64(at + 40, BigInt(centralSize), true);
      view.setBigUint64(at + 48, BigInt(offset), true);
      view.setUint32(at + 56, 0x07064b50, true);
      view.setUint32(at + 60, 0, true);
      view.setBigUint64(at + 64, BigInt(offset + centralSize), true);
      view.setUint32(at + 72, 1, true);
      at += 76;
    }
    view.setUint32(at, 0x06054b50, true);
    view.setUint16(at + 4, 0, true);
    view.setUint16(at + 6, 0, true);
    view.setUint16(at + 8, zip64 ? MAX_16 : count, true);
    view.setUint16(at + 10, zip64 ? MAX_16 : count, true);
    view.setUint32(at + 12, zip64 ? MAX_32 : centralSize, true);
    view.setUint32(at + 16, zip64 ? MAX_32 : offset, true);
    view.setUint16(at + 20, 0, true);
    return bytes;
  }

  // The parts of the ZIP of `entries` (a list, or an array of { name, start, end, crc }) of
  // `file`, for new Blob(parts): each entry's local header, its slice of the file, and at the
  // end the central directory.
  function parts(file, entries, when) {
    const entryList = Array.isArray(entries) ? list(entries) : entries;
    const stamp = dosTime(when);
    const laid = offsets(entryList);
    const result = [];
    for (let i = 0; i < entryList.count; i++) {
      result.push(localHeader(entryList, i, laid.at[i], stamp), file.slice(entryList.starts[i], entryList.ends[i]));
    }
    result.push(directory(entryList, laid, stamp));
    return result;
  }

  // Chromium's and Firefox's saves cost about 0.2 ms per slice of a file in the Blob saved,
  // whatever its size: 50,000 missions as slices took 36 s to save in Chromium, where the file
  // alone took 0.2 s. So consecutive missions smaller than SMALL are read and copied, headers
  // and bytes, into chunks of memory of up to CHUNK bytes, READS at a time; a larger mission
  // stays a slice. What the save holds in memory is then the small missions and their headers,
  // kept by the browser for as long as the ZIP's Blob lives (a larger mission costs nothing);
  // the chunks being built add READS x 2 x CHUNK. Chromium makes a Blob of memory in about
  // 4 ms whatever its size up to tens of MiB, so 32 MiB chunks made 200 MB of ZIP faster than
  // 8 MiB ones.
  //
  // Chromium saves no Blob that holds more than some hundreds of MiB of memory (one of 512 MiB
  // never appeared in the download folder, and no error said so), so at most COPIED bytes of a
  // ZIP are copies; past them every mission is a slice, and the save slower.
  const SMALL = 1 << 20;
  const CHUNK = 32 << 20;
  const READS = 4;
  const COPIED = 256 << 20;

  // One chunk's Blob: its entries' headers and bytes, read from `file` in one slice. `chunk` is
  // { entries, offset, start, end, size, stamp }: a list of consecutive entries, the first
  // starting at `offset` of the ZIP, their bytes lying in start..end of the file, `size` bytes
  // of ZIP in all.
  async function chunkBlob(file, { entries, offset, start, end, size, stamp }) {
    const bytes = start < end ? new Uint8Array(await file.slice(start, end).arrayBuffer()) : new Uint8Array(0);
    if (bytes.length !== Math.max(end - start, 0)) {
      throw new DOMException("the file ended before its size", "NotReadableError");
    }
    const out = new Uint8Array(size);
    const view = new DataView(out.buffer);
    let at = 0;
    for (let i = 0; i < entries.count; i++) {
      at = writeLocal(out, view, at, entries, i, offset + at, stamp);
      out.set(bytes.subarray(entries.starts[i] - start, entries.ends[i] - start), at);
      at += sizeOf(entries, i);
    }
    return new Blob([out]);
  }

  // The ZIP of `entries` (a list) as one Blob; rejects if the file can no longer be read.
  // `build` makes each chunk's Blob (by default chunkBlob(file, chunk)), READS at a time.
  async function blob(file, entries, when, { small = SMALL, chunk = CHUNK, copied = COPIED, build = (inside) => chunkBlob(file, inside) } = {}) {
    const stamp = dosTime(when);
    const laid = offsets(entries);
    const pieces = [];
    const chunks = [];
    let open = null;
    let left = copied;
    const close = () => {
      if (open) {
        chunks.push(open);
        pieces.push(null);
        open = null;
      }
    };
    for (let i = 0; i < entries.count; i++) {
      const size = sizeOf(entries, i);
      const whole = localSize(entries, i) + size;
      if (size >= small || whole > left) {
        close();
        // A small mission that no longer fits ends the copies: the rest are slices.
        left = size >= small ? left : 0;
        pieces.push(localHeader(entries, i, laid.at[i], stamp), file.slice(entries.starts[i], entries.ends[i]));
        continue;
      }
      left -= whole;
      if (open && open.size + whole > chunk) {
        close();
      }
      open ??= { first: i, count: 0, size: 0, start: Infinity, end: 0, at: pieces.length };
      open.count += 1;
      open.size += whole;
      open.start = Math.min(open.start, entries.starts[i]);
      open.end = Math.max(open.end, entries.ends[i]);
    }
    close();
    pieces.push(directory(entries, laid, stamp));
    let next = 0;
    const reader = async () => {
      while (next < chunks.length) {
        const { at, first, count, size, start, end } = chunks[next++];
        const inside = { entries: sublist(entries, first, count), offset: laid.at[first], start, end, size, stamp };
        pieces[at] = await build(inside);
      }
    };
    await Promise.all(Array.from({ length: READS }, reader));
    return new Blob(pieces, { type: "application/zip" });
  }

  // The ZIP's size in bytes: its entries with their headers, the central directory and the
  // end records.
  function size(entries) {
    const laid = offsets(entries);
    let central = 0;
    for (let i = 0; i < entries.count; i++) {
      const extra = (sizeOf(entries, i) >= MAX_32 ? 16 : 0) + (laid.at[i] >= MAX_32 ? 8 : 0);
      central += 46 + nameLength(entries, i) + (extra > 0 ? 4 + extra : 0);
    }
    const zip64 = entries.count >= MAX_16 || central >= MAX_32 || laid.end >= MAX_32;
    return laid.end + central + (zip64 ? 76 : 0) + 22;
  }

  // A larger ZIP is saved from a stream of its bytes (see streamed), made in blocks of about
  // BLOCK bytes: the headers, and the missions' bytes read from the file, a block's worth at a
  // time. Two blocks are made ahead of what the browser has taken, so reading overlaps saving.
  const BLOCK = 8 << 20;
  const AHEAD = 2;
  // Ranges of the file nearer than GAP to each other are read as one.
  const GAP = 64 << 10;

  // The ZIP of `entries` (a list) of `file` as a ReadableStream of its bytes. Should the file
  // no longer read as it did, the stream fails with that error, which `state.failed` keeps.
  // made(bytes) is told how many of the ZIP's bytes are made after each block.
  function stream(file, entries, when, { block = BLOCK, made = () => {} } = {}) {
    const stamp = dosTime(when);
    const laid = offsets(entries);
    // The next entry to give, whether its header has been given, and how many of its bytes.
    let i = 0;
    let headed = false;
    let given = 0;
    let sent = 0;
    const state = { failed: null };
    const next = async (controller) => {
      if (i >= entries.count) {
        controller.enqueue(directory(entries, laid, stamp));
        controller.close();
        return;
      }
      // Where each header and each run of the file's bytes goes in this block.
      const heads = [];
      const copies = [];
      let at = 0;
      while (i < entries.count && at < block) {
        if (!headed) {
          heads.push(at, i);
          at += localSize(entries, i);
          headed = true;
          given = 0;
        }
        const n = Math.min(sizeOf(entries, i) - given, block - at);
        if (n > 0) {
          copies.push(at, entries.starts[i] + given, n);
          at += n;
          given += n;
        }
        if (given === sizeOf(entries, i)) {
          i += 1;
          headed = false;
        }
      }
      // The file's ranges to read: the runs, those that touch or nearly so joined (a mission
      // begins with the mark that ends the one before it).
      const ranges = [];
      for (let c = 0; c < copies.length; c += 3) {
        const start = copies[c + 1];
        const end = start + copies[c + 2];
        const last = ranges[ranges.length - 1];
        if (last && start >= last.start && start <= last.end + GAP) {
          last.end = Math.max(last.end, end);
        } else {
          ranges.push({ start, end });
        }
      }
      const read = await Promise.all(ranges.map(({ start, end }) => file.slice(start, end).arrayBuffer()));
      const out = new Uint8Array(at);
      const view = new DataView(out.buffer);
      for (let h = 0; h < heads.length; h += 2) {
        writeLocal(out, view, heads[h], entries, heads[h + 1], laid.at[heads[h + 1]], stamp);
      }
      let r = 0;
      for (let c = 0; c < copies.length; c += 3) {
        const start = copies[c + 1];
        while (start < ranges[r].start || start >= ranges[r].end) {
          r += 1;
        }
        const bytes = new Uint8Array(read[r]);
        if (bytes.length !== ranges[r].end - ranges[r].start) {
          throw new DOMException("the file ended before its size", "NotReadableError");
        }
        out.set(bytes.subarray(start - ranges[r].start, start - ranges[r].start + copies[c + 2]), copies[c]);
      }
      controller.enqueue(out);
      sent += out.length;
      made(sent);
    };
    const bytes = new ReadableStream(
      {
        pull: (controller) =>
          next(controller).catch((error) => {
            state.failed = error;
            controller.error(error);
          }),
      },
      { highWaterMark: AHEAD },
    );
    return Object.assign(bytes, { state });
  }

  // The ZIP of `entries` as a Blob the browser makes of the stream's bytes: one part, which
  // Chromium and Firefox keep on disk once it is large. Rejects with the file's own error if it
  // could no longer be read; with another where the browser would not make such a Blob.
  async function streamed(file, entries, when, options) {
    const bytes = stream(file, entries, when, options);
    try {
      return await new Response(bytes, { headers: { "Content-Type": "application/zip" } }).blob();
    } catch (error) {
      throw bytes.state.failed ?? Object.assign(new Error(String(error)), { refused: true });
    }
  }

  return { list, inFolder, parts, blob, chunkBlob, size, stream, streamed };
})();
