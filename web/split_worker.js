// Tavrelin's split worker: runs the WebAssembly on the blocks of the file the page sends, and the CRC-32s of blocks for the ZIP.
/* global createTavrelin */

// What the page sends is handed to the WebAssembly in pieces of at most 256 KiB, which stay in
// the processor's cache while the splitter passes over them.
const PIECE_SIZE = 256 << 10;
// "M7R", the mark every mission begins with.
const MARK_SIZE = 3;

// The same script serves two kinds of worker, the one that splits and those that compute
// CRC-32s, so that the CRC, most of the work per byte, runs beside the split.
//
// The splitter's messages, in the order the page sends them for one split:
//   { start: true }, then { bytes } for each block read (its buffer transferred), then
//   { finish: true } or { inputFailed: true }; and { destinationFailed: true } after a split
//   whose missions could not be kept or saved.
// It answers with { text } whenever the run has said something; after each block with
// { block: { bytes, at, size, cuts } }, the block handed on for its CRCs: its first `size`
// bytes, where `cuts` are the places in them where missions start or end; with { fed }
// (bytes fed so far); with { tail: [{ at, size, crc }] }, the CRCs of the bytes it kept back
// from the block before; with { failed: true } if the run has failed on a block; and once
// per split with { end: { done, headerSize, missions: [{ name, start, end }] } }.
//
// A CRC worker is sent { block } and answers { segments: [{ at, size, crc }] }, the CRC-32
// of the block's first `size` bytes between each of its cuts.
createTavrelin().then(
  (tavrelin) => {
    let missions = [];
    let cuts = [];
    let name = null;
    let fed = 0;
    let failed = false;
    // A mark counts only once the byte after it is fed, so the cuts in a block's last bytes
    // (a mark's length) are known only once the next block is: those bytes are kept back, a
    // copy, and summed here then, while the rest of the block goes on at once.
    let tail = null;
    tavrelin.onMissionBegin = (begun, start) => {
      name = begun;
      cuts.push(start);
    };
    // A mission ends with the next one's mark, so the two overlap: the CRC runs are cut where
    // each starts and where each ends.
    tavrelin.onMissionCommit = (start, size) => {
      missions.push({ name, start, end: start + size });
      cuts.push(start + size);
      name = null;
    };
    tavrelin.onMissionDiscard = () => {
      name = null;
    };
    const say = () => {
      const text = tavrelin.UTF8ToString(tavrelin._tavrelinText());
      if (text !== "") {
        postMessage({ text });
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
          if (!tavrelin._tavrelinFeed(piece.length)) {
            return false;
          }
        }
        return true;
      } catch (error) {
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

    // The CRCs of the bytes kept back from the block before, whose cuts are all known now.
    function sumTail() {
      if (tail) {
        const inside = cutsBefore(tail.at + tail.bytes.byteLength);
        postMessage({ tail: crcs({ ...tail, size: tail.bytes.byteLength, cuts: inside }) });
        tail = null;
      }
    }

    // Hands the block fed last back to the page for its CRCs, with the cuts that lie in it,
    // all but its last bytes.
    function passOn(bytes, at) {
      sumTail();
      const size = Math.max(0, bytes.byteLength - MARK_SIZE);
      tail = { bytes: bytes.slice(size), at: at + size };
      postMessage({ block: { bytes, at, size, cuts: cutsBefore(at + size) } }, [bytes]);
    }

    function end(done) {
      sumTail();
      say();
      postMessage({ end: { done, headerSize: tavrelin._tavrelinHeaderSize(), missions } });
      missions = [];
    }

    function crcs({ bytes, at, size, cuts: inside }) {
      if (size === 0) {
        return [];
      }
      const view = new Uint8Array(bytes, 0, size);
      const buffer = tavrelin._tavrelinBuffer(PIECE_SIZE);
      const segments = [];
      const end = at + size;
      const edges = [...new Set(inside.filter((cut) => cut > at && cut < end)), end].sort((a, b) => a - b);
      let from = at;
      for (const to of edges) {
        let crc = 0;
        for (let offset = from - at; offset < to - at; offset += PIECE_SIZE) {
          const piece = view.subarray(offset, Math.min(offset + PIECE_SIZE, to - at));
          tavrelin.HEAPU8.set(piece, buffer);
          crc = tavrelin._tavrelinCrc32(piece.length, crc);
        }
        segments.push({ at: from, size: to - from, crc });
        from = to;
      }
      return segments;
    }

    onmessage = ({ data }) => {
      try {
        if (data.block) {
          postMessage({ segments: crcs(data.block) });
        } else if (data.start) {
          missions = [];
          cuts = [];
          name = null;
          tail = null;
          fed = 0;
          failed = false;
          tavrelin._tavrelinStart();
          say();
        } else if (data.bytes) {
          const at = fed;
          fed += data.bytes.byteLength;
          if (!failed) {
            failed = !feed(new Uint8Array(data.bytes));
            if (failed) {
              postMessage({ failed: true });
            }
          }
          passOn(data.bytes, at);
          postMessage({ fed });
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
        // Out of memory, say, at the end of a split or in a CRC worker: the missions cannot be kept.
        console.warn(String(error));
        failed = true;
        tavrelin._tavrelinDestinationFailed();
        postMessage({ failed: true });
        if (data.finish || data.inputFailed) {
          end(false);
        }
      }
    };
    postMessage({ ready: true });
  },
  (error) => postMessage({ unusable: String(error) }),
);
