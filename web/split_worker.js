// Tavrelin's split worker: runs the WebAssembly on the blocks of the file the page sends, and the CRC-32s of blocks for the ZIP.
/* global createTavrelin */

// What the page sends is handed to the WebAssembly in pieces of at most 256 KiB, which stay in
// the processor's cache while the splitter passes over them.
const PIECE_SIZE = 256 << 10;

// The same script serves two kinds of worker, the one that splits and those that compute
// CRC-32s, so that the CRC, most of the work per byte, runs beside the split.
//
// The splitter's messages, in the order the page sends them for one split:
//   { start: true }, then { bytes } for each block read (its buffer transferred), then
//   { finish: true } or { inputFailed: true }; and { destinationFailed: true } after a split
//   whose missions could not be kept or saved.
// It answers with { text } whenever the run has said something; with { fed } (bytes fed so
// far) after each block and, from the block before, with
// { block: { bytes, at, cuts } }, where `cuts` are the places in it where missions start or
// end; with { failed: true } if the run has failed on a block; and once per split with
// { end: { done, headerSize, missions: [{ name, start, end }] } }.
//
// A CRC worker is sent { block } and answers { segments: [{ at, size, crc }] }, the block's
// CRC-32 between each of its cuts.
createTavrelin().then(
  (tavrelin) => {
    let missions = [];
    let cuts = [];
    let name = null;
    let fed = 0;
    let failed = false;
    // The block fed last: a mark that ends it starts a mission only at the next byte, so its
    // cuts are known once the next block is fed.
    let held = null;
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

    // Hands the held block back to the page for its CRCs, with the cuts that lie in it.
    function passOn() {
      if (held) {
        const end = held.at + held.bytes.byteLength;
        const inside = cuts.filter((cut) => cut < end);
        cuts = cuts.filter((cut) => cut >= end);
        postMessage({ block: { ...held, cuts: inside } }, [held.bytes]);
        held = null;
      }
    }

    function end(done) {
      passOn();
      say();
      postMessage({ end: { done, headerSize: tavrelin._tavrelinHeaderSize(), missions } });
      missions = [];
    }

    function crcs({ bytes, at, cuts: inside }) {
      const view = new Uint8Array(bytes);
      const buffer = tavrelin._tavrelinBuffer(PIECE_SIZE);
      const segments = [];
      const end = at + view.length;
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
          held = null;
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
          passOn();
          held = { bytes: data.bytes, at };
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
