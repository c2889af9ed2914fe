// Tavrelin's split worker: runs the WebAssembly on the pieces of the file the page sends and sends back its text and missions.
/* global createTavrelin */

// What the page sends is handed to the WebAssembly in pieces of at most 256 KiB, which stay in
// the processor's cache while the splitter and the CRC-32 pass over them.
const PIECE_SIZE = 256 << 10;

// The page's messages, in the order it sends them for one split:
//   { start: true }, then { bytes } for each block read (its buffer transferred), then
//   { finish: true } or { inputFailed: true }; and { destinationFailed: true } after a split
//   whose missions could not be saved.
// The worker answers with { text } whenever the run has said something, { taken, fed } after
// each block (blocks taken so far, bytes fed), { failed: true } if the run has failed on a
// block, and { end: { done, headerSize, missions } } once per split.
createTavrelin().then(
  (tavrelin) => {
    let missions = [];
    let pending = null;
    let taken = 0;
    let fed = 0;
    let failed = false;
    tavrelin.onMissionBegin = (name) => {
      pending = name;
    };
    tavrelin.onMissionCommit = (start, size, crc) => {
      missions.push({ name: pending, start, end: start + size, crc });
      pending = null;
    };
    tavrelin.onMissionDiscard = () => {
      pending = null;
    };
    const say = () => {
      const text = tavrelin.UTF8ToString(tavrelin._tavrelinText());
      if (text !== "") {
        postMessage({ text });
      }
    };
    // A block's memory is given back at once where the engine can, rather than at the next
    // collection: blocks arrive faster than a collector runs.
    const release = ArrayBuffer.prototype.transfer ? (buffer) => buffer.transfer(0) : () => {};

    function feed(bytes) {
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
    }

    function end(done) {
      say();
      postMessage({ end: { done, headerSize: tavrelin._tavrelinHeaderSize(), missions } });
      missions = [];
    }

    onmessage = ({ data }) => {
      try {
        if (data.start) {
          missions = [];
          pending = null;
          taken = fed = 0;
          failed = false;
          tavrelin._tavrelinStart();
          say();
        } else if (data.bytes) {
          taken += 1;
          if (!failed) {
            fed += data.bytes.byteLength;
            failed = !feed(new Uint8Array(data.bytes));
            if (failed) {
              postMessage({ failed: true });
            }
          }
          release(data.bytes);
          postMessage({ taken, fed });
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
        // Out of memory, say: the mission being cut cannot be kept.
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
