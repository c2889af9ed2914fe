// Tavrelin's page: reads the chosen file in blocks, into a bounded set of buffers of its own where the engine allows it.

// The file is read in slices of 8 MiB, four at a time: in every engine that delivers a local
// file's bytes fastest, and reads made one at a time are several times slower. Each block goes,
// its buffer transferred, to the worker that splits it (split.js), so that reading and
// splitting overlap.
//
// What a split holds of the file is bounded here, not by the collector. Each slice is read
// with its stream's own-buffer (BYOB) reader into one of the page's buffers of READ_SIZE,
// which goes to the splitter and back to be read into again. At most
// IN_FLIGHT are being read and AHEAD read and not yet given back, so a split uses at most
// IN_FLIGHT + AHEAD buffers, (4 + 2) x 8 MiB = 48 MiB, whatever the file's size; beside them
// each worker's WebAssembly memory (16 MiB reserved, of which the splitter's state and a
// 256 KiB piece are used) and what the engine itself holds while it reads. Over a 2 GiB file
// the browser grew by 59 to 60 MiB in Chromium and 112 to 119 MiB in Firefox, whose content
// process holds about 60 MiB of its own in reading; with AHEAD at 4 (the same pace within
// the bench's noise) by 75 and up to 128 MiB. A split abandoned for a newer one, or one that
// went wrong, leaves its buffers to the collector, and the next makes its own. Read this way,
// four slices at a time, a 200 MB file went in 122 to 137 ms in Chromium against 174 to 215
// with arrayBuffer(), and in 160 to 215 against 259 to 314 in Firefox. WebKit has no such
// reader for a file: there each block is a new buffer of the engine's, which only its
// collector frees (+217 to 253 MiB over 2 GiB).
const READ_SIZE = 8 << 20;
// The file's last 8 MiB are read in slices of 1 MiB, so that what is left to split once the
// last bytes are in is small.
const LAST_READ_SIZE = 1 << 20;
const IN_FLIGHT = 4;
const AHEAD = 2;
// Whether the engine reads a file into buffers of the page's own.
const ownBuffers = (() => {
  try {
    new Blob().stream().getReader({ mode: "byob" }).releaseLock();
    return true;
  } catch {
    return false;
  }
})();
// A finished split's buffers, for the next to read into.
let spare = [];

// Frees the spare buffers at once, for the memory of a large save: the next split reads into
// new ones.
export function dropSpareBuffers() {
  for (const buffer of spare) {
    buffer.transfer?.(0);
  }
  spare = [];
}

// How long a read into the page's buffer may go without a byte before its slice is read
// the engine's way: Chromium's reader now and then stops giving bytes altogether
// (a few times in a thousand slices, more often on a loaded machine).
const STALL_MS = 2000;

// Reads `part` into `buffer`, from its start: { bytes, size }, `bytes` the buffer (a new
// object for the same memory) and `size` how much of it was filled, less than the part's
// size only if the file ended early. The reader never asks past the part's end, where
// Chromium's now and then never answers.
async function readInto(part, buffer) {
  const reader = part.stream().getReader({ mode: "byob" });
  let size = 0;
  let timer;
  try {
    while (size < part.size) {
      const read = reader.read(new Uint8Array(buffer, size, part.size - size));
      const stalled = new Promise((resolve) => (timer = setTimeout(resolve, STALL_MS)));
      const first = await Promise.race([read, stalled]);
      clearTimeout(timer);
      if (first === undefined) {
        // Cancelled, the read gives back no buffer where the engine follows the streams
        // standard, and the bytes read into it so far go with it: the whole slice comes
        // again in a buffer of the engine's and is copied.
        // A read that has stopped may not answer its cancel either: after as long again its
        // buffer is given up, to the read that holds it, and the slice goes into a new one.
        reader.cancel().catch(() => {});
        const cancelled = new Promise((resolve) => (timer = setTimeout(resolve, STALL_MS)));
        const given = await Promise.race([read.catch(() => undefined), cancelled]);
        clearTimeout(timer);
        buffer = given?.value?.buffer ?? new ArrayBuffer(READ_SIZE);
        const bytes = new Uint8Array(await part.arrayBuffer());
        new Uint8Array(buffer, 0, bytes.length).set(bytes);
        return { bytes: buffer, size: bytes.length };
      }
      const { value, done } = await read;
      buffer = value?.buffer ?? buffer;
      if (done) {
        break;
      }
      size += value.byteLength;
    }
  } finally {
    clearTimeout(timer);
  }
  // Chromium keeps a stream's pipe open until it is read to its end or cancelled.
  reader.cancel().catch(() => {});
  return { bytes: buffer, size };
}

// The bytes of `file` in order, for one split: next() gives the next block, { bytes, size }
// (an ArrayBuffer and how many of its first bytes are the file's), or null at the end or once
// stopped, and rejects if the file cannot be read on. A block shorter than asked (the file
// shrank after it was chosen) is given, and the next() after it fails. Once AHEAD blocks are
// out, next() waits for one to be given back with giveBack(bytes), its buffer read into
// again; keepBuffers() leaves them all, given back, to the next split's reader.
export function openReader(file) {
  const free = spare;
  spare = [];
  const reads = [];
  let at = 0;
  let cut = false;
  let stopped = false;
  // Blocks given by next() and not yet given back.
  let out = 0;
  let wake = () => {};
  const readMore = () => {
    while (!stopped && reads.length < IN_FLIGHT && at < file.size) {
      const size = Math.min(file.size - at > READ_SIZE ? READ_SIZE : LAST_READ_SIZE, file.size - at);
      const part = file.slice(at, at + size);
      const read = ownBuffers
        ? readInto(part, free.pop() ?? new ArrayBuffer(READ_SIZE))
        : part.arrayBuffer().then((bytes) => ({ bytes, size: bytes.byteLength }));
      // A failure is the caller's to see once it asks for that block; the reads after it
      // may fail too, unasked.
      read.catch(() => {});
      reads.push({ read, size });
      at += size;
    }
  };
  readMore();
  return {
    async next() {
      // The blocks read and not yet given back are all the page holds of the file.
      while (!stopped && out >= AHEAD) {
        await new Promise((resolve) => (wake = resolve));
      }
      if (stopped) {
        return null;
      }
      if (cut) {
        throw new DOMException(`${file.name} ended before its size`, "NotReadableError");
      }
      if (reads.length === 0) {
        return null;
      }
      const { read, size } = reads.shift();
      const block = await read;
      cut = block.size !== size;
      out += 1;
      readMore();
      return block;
    },
    giveBack(bytes) {
      if (ownBuffers) {
        free.push(bytes);
      }
      out -= 1;
      wake();
    },
    keepBuffers() {
      spare = free;
    },
    // No more is read, and next() gives null.
    stop() {
      stopped = true;
      wake();
    },
  };
}
