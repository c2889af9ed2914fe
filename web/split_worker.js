// Tavrelin's split worker: runs the WebAssembly on the blocks of the file the page sends, and the CRC-32s of blocks for the ZIP.
/* global createTavrelin */

// What the page sends is handed to the WebAssembly in pieces of at most 256 KiB, which stay in
// the processor's cache while the splitter passes over them.
const PIECE_SIZE = 256 << 10;

// The same script serves two kinds of worker, the one that splits and those that compute
// CRC-32s, so that the CRC, most of the work per byte, runs beside the split.
//
// The splitter's messages, in the order the page sends them for one split, each with the
// split's number `split`:
//   { start: true }, then { bytes, size } for each block read, its buffer transferred and its
//   first `size` bytes the file's, then
//   { finish: true } or { inputFailed: true }; and { destinationFailed: true } after a split
//   whose missions could not be kept or saved.
// A start abandons the split before it, whose blocks still queued are split for nothing. Every
// answer carries the number of the split it belongs to, so that the page drops those of a
// split it has abandoned. It answers with { text } whenever the run has said something; after
// each block with { block: { bytes, at, size, cuts } }, the block handed on for its CRCs: its
// first `size` bytes, where `cuts` are the places in them where missions start or end; with
// { fed } (bytes fed so far); with { tail: { at, size, crc } }, the CRCs of the bytes it
// kept back before, as crcs() gives them; with { failed: true } if the run has failed on a block; with
// { error } if the worker itself went wrong (the page ends the split); and once per split
// with { end: { done, headerSize, missions: { count, starts, ends, names, nameEnds } } }: the
// missions as numbers (see MissionList), their buffers transferred.
//
// A CRC worker is sent { block, split } and answers { segments: { at, size, crc }, split },
// the CRC-32 of the block's first `size` bytes between each of its cuts (see crcs()), or
// { error, split };
// either way with { bytes }, the block's buffer given back to the page to be read into again.
// The missions of a split as a few numbers each in arrays of numbers, rather than an object
// each, so that what a mission costs stays a few dozen bytes however many there are. Mission i starts at starts[i] and ends at ends[i] in the file, and its name is the
// UTF-8 bytes of names from nameEnds[i - 1] (0 for the first) to nameEnds[i].
class MissionList {
  constructor() {
    this.count = 0;
    this.starts = new Float64Array(256);
    this.ends = new Float64Array(256);
    this.nameEnds = new Uint32Array(256);
    this.names = new Uint8Array(4096);
    this.nameSize = 0;
  }
  static grown(array, size) {
    if (size <= array.length) {
      return array;
    }
    const larger = new array.constructor(Math.max(size, 2 * array.length));
    larger.set(array);
    return larger;
  }
  // Adds a mission whose name is the bytes of `heap` from `name` to the first 0.
  add(heap, name, start, end) {
    const index = this.count++;
    this.starts = MissionList.grown(this.starts, this.count);
    this.ends = MissionList.grown(this.ends, this.count);
    this.nameEnds = MissionList.grown(this.nameEnds, this.count);
    let length = 0;
    while (heap[name + length] !== 0) {
      length += 1;
    }
    this.names = MissionList.grown(this.names, this.nameSize + length);
    // Byte by byte: a view of the name for set() would be an object made per mission.
    for (let byte = 0; byte < length; byte++) {
      this.names[this.nameSize++] = heap[name + byte];
    }
    this.starts[index] = start;
    this.ends[index] = end;
    this.nameEnds[index] = this.nameSize;
  }
  // The list as the page takes it, and the buffers to transfer.
  take() {
    const list = {
      count: this.count,
      starts: this.starts.slice(0, this.count),
      ends: this.ends.slice(0, this.count),
      nameEnds: this.nameEnds.slice(0, this.count),
      names: this.names.slice(0, this.nameSize),
    };
    return [list, [list.starts.buffer, list.ends.buffer, list.nameEnds.buffer, list.names.buffer]];
  }
}
createTavrelin().then(
  (tavrelin) => {
    let split = null;
    let missions = new MissionList();
    let cuts = [];
    let name = null;
    let fed = 0;
    let failed = false;
    // A mark counts only once the byte after it is fed, so the cuts in the last bytes fed are
    // known only once more is: those bytes, as many as the splitter says are unsettled, are
    // kept back, a copy, and summed here then, while the rest of the block goes on at once.
    let tail = null;
    // `name` is the address of the mission's name in the WebAssembly's memory, where it stays
    // until the next mission begins.
    tavrelin.onMissionBegin = (begun, start) => {
      name = begun;
      cuts.push(start);
    };
    // A mission ends with the next one's mark, so the two overlap: the CRC runs are cut where
    // each starts and where each ends.
    tavrelin.onMissionCommit = (start, size) => {
      missions.add(tavrelin.HEAPU8, name, start, start + size);
      cuts.push(start + size);
      name = null;
    };
    tavrelin.onMissionDiscard = () => {
      name = null;
    };
    const say = () => {
      const text = tavrelin.UTF8ToString(tavrelin._tavrelinText());
      if (text !== "") {
        postMessage({ text, split });
      }
    };

    // False when the run has failed on `bytes`; the missions it kept are still the page's.
    function feed(bytes) {
      try {
        const at = tavrelin._tavrelinBuffer(PIECE_SIZE);
        for (let offset = 0; offset < bytes.length; offset += PIECE_SIZE) {
          const piece = bytes.subarray(offset, offset + PIECE_SIZE);
          // The heap may have grown since the last piece: its view is taken afresh.
          tavrelin.HEAPU8.set(piece, at);
          const fedPiece = tavrelin._tavrelinFeed(piece.length);
          if (fedPiece < 0) {
            throw Object.assign(new Error(`a piece of ${piece.length} bytes is past the splitter's buffer`), { pastBuffer: true });
          }
          if (fedPiece === 0) {
            return false;
          }
        }
        return true;
      } catch (error) {
        if (error.pastBuffer) {
          throw error;
        }
        // Out of memory, say: the mission being cut cannot be kept.
        console.warn(String(error));
        tavrelin._tavrelinDestinationFailed();
        return false;
      }
    }

    // The cuts before `end`, taken out of those not yet placed.
    function cutsBefore(end) {
      const before = cuts.filter((cut) => cut < end);
      cuts = cuts.filter((cut) => cut >= end);
      return before;
    }

    // The CRCs of the bytes kept back but the last `keep`, whose cuts are all known now.
    function sumTail(keep = 0) {
      if (!tail) {
        return;
      }
      const size = tail.bytes.byteLength - keep;
      if (size > 0) {
        const inside = cutsBefore(tail.at + size);
        postMessage({ tail: crcs({ ...tail, bytes: tail.bytes.buffer, size, cuts: inside }), split });
      }
      tail = keep > 0 ? { bytes: tail.bytes.slice(size), at: tail.at + size } : null;
    }

    // Hands the block fed last, the first `length` bytes of `bytes`, back to the page for its
    // CRCs, with the cuts that lie in it, all but the bytes whose cuts are not known yet. Those
    // may reach back into the bytes kept before, if the block is shorter than a mark.
    function passOn(bytes, length, at) {
      const unsettled = failed ? 0 : tavrelin._tavrelinUnsettled();
      const keep = Math.min(unsettled, length);
      sumTail(Math.min(unsettled - keep, tail?.bytes.byteLength ?? 0));
      const size = length - keep;
      const kept = new Uint8Array(bytes, size, keep);
      if (tail) {
        const joined = new Uint8Array(tail.bytes.byteLength + keep);
        joined.set(tail.bytes);
        joined.set(kept, tail.bytes.byteLength);
        tail = { bytes: joined, at: tail.at };
      } else if (keep > 0) {
        tail = { bytes: kept.slice(), at: at + size };
      }
      postMessage({ block: { bytes, at, size, cuts: cutsBefore(at + size) }, split }, [bytes]);
    }

    function end(done) {
      sumTail();
      say();
      const [list, buffers] = missions.take();
      postMessage({ end: { done, headerSize: tavrelin._tavrelinHeaderSize(), missions: list }, split }, buffers);
      missions = new MissionList();
    }

    // The CRC-32s of the block's first `size` bytes between each of its cuts, as arrays of
    // numbers: run i starts at at[i] in the file, is size[i] bytes long and has CRC crc[i].
    // Each piece of the block goes into the WebAssembly's buffer once, for all the runs in it.
    function crcs({ bytes, at, size, cuts: inside }) {
      const end = at + size;
      const edges = size === 0 ? [] : [...new Set(inside.filter((cut) => cut > at && cut < end)), end].sort((a, b) => a - b);
      const runs = { at: new Float64Array(edges.length), size: new Float64Array(edges.length), crc: new Uint32Array(edges.length) };
      const view = new Uint8Array(bytes, 0, size);
      const buffer = tavrelin._tavrelinBuffer(PIECE_SIZE);
      let run = 0;
      let from = at;
      let crc = 0;
      for (let offset = 0; offset < size; offset += PIECE_SIZE) {
        const pieceEnd = Math.min(offset + PIECE_SIZE, size);
        tavrelin.HEAPU8.set(view.subarray(offset, pieceEnd), buffer);
        for (let place = offset; place < pieceEnd; ) {
          const runEnd = edges[run] - at;
          const upTo = Math.min(runEnd, pieceEnd);
          crc = tavrelin._tavrelinCrc32(place - offset, upTo - place, crc);
          if (crc < 0) {
            throw new Error(`${upTo - place} bytes at ${place - offset} are past the CRC's buffer`);
          }
          place = upTo;
          if (upTo === runEnd) {
            runs.at[run] = from;
            runs.size[run] = edges[run] - from;
            runs.crc[run] = crc;
            from = edges[run];
            run += 1;
            crc = 0;
          }
        }
      }
      return runs;
    }

    onmessage = ({ data }) => {
      if (data.block) {
        const { bytes } = data.block;
        let answer;
        try {
          answer = { segments: crcs(data.block), split: data.split, bytes };
        } catch (error) {
          answer = { error: String(error), split: data.split, bytes };
        }
        postMessage(answer, [bytes]);
        return;
      }
      if (data.start) {
        split = data.split;
      }
      try {
        if (data.start) {
          missions = new MissionList();
          cuts = [];
          name = null;
          tail = null;
          fed = 0;
          failed = false;
          tavrelin._tavrelinStart();
          say();
        } else if (data.bytes) {
          const at = fed;
          fed += data.size;
          if (!failed) {
            failed = !feed(new Uint8Array(data.bytes, 0, data.size));
            if (failed) {
              postMessage({ failed: true, split });
            }
          }
          passOn(data.bytes, data.size, at);
          postMessage({ fed, split });
        } else if (data.finish) {
          end(!failed && tavrelin._tavrelinFinish() === 1);
        } else if (data.inputFailed) {
          tavrelin._tavrelinInputFailed();
          end(false);
        } else if (data.destinationFailed) {
          tavrelin._tavrelinDestinationFailed();
          say();
        }
      } catch (error) {
        // The page ends the split with a sentence; the run's own state is not to be trusted.
        failed = true;
        postMessage({ error: String(error), split });
      }
    };
    postMessage({ ready: true });
  },
  (error) => postMessage({ unusable: String(error) }),
);
