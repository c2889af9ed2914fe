// Tavrelin's split worker: runs the WebAssembly on the blocks of the file the page sends, and gives each block back.
/* global createTavrelin */

// What the page sends is handed to the WebAssembly in pieces of at most 256 KiB, which stay in
// the processor's cache while the splitter passes over them.
const PIECE_SIZE = 256 << 10;

// The messages, in the order the page sends them for one split, each with the split's number
// `split`:
//   { start: true }, then { bytes, size } for each block read, its buffer transferred and its
//   first `size` bytes the file's, then
//   { finish: true } or { inputFailed: true }; and { destinationFailed: true } after a split
//   whose missions could not be kept or saved.
// A start abandons the split before it, whose blocks still queued are split for nothing. Every
// answer carries the number of the split it belongs to, so that the page drops those of a
// split it has abandoned. It answers with { text } whenever the run has said something; after
// each block with { fed, bytes }, the bytes fed so far and the block's buffer given back to be
// read into again; with { failed: true } if the run has failed on a block; with { error } if
// the worker itself went wrong (the page ends the split); and once per split with { end: {
// done, headerSize, missions: { count, starts, ends, crcs, names, nameEnds } } }: the missions
// as numbers (see MissionList), their buffers transferred.
// The missions of a split as a few numbers each in arrays of numbers, rather than an object
// each, so that what a mission costs stays a few dozen bytes however many there are. Mission i starts at starts[i] and ends at ends[i] in the file, and its name is the
// UTF-8 bytes of names from nameEnds[i - 1] (0 for the first) to nameEnds[i]; crcs[i] is its
// CRC-32, which the WebAssembly computes as the mission's bytes pass.
class MissionList {
  constructor() {
    this.count = 0;
    this.starts = new Float64Array(256);
    this.ends = new Float64Array(256);
    this.crcs = new Uint32Array(256);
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
  add(heap, name, start, end, crc) {
    const index = this.count++;
    this.starts = MissionList.grown(this.starts, this.count);
    this.ends = MissionList.grown(this.ends, this.count);
    this.crcs = MissionList.grown(this.crcs, this.count);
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
    this.crcs[index] = crc;
    this.nameEnds[index] = this.nameSize;
  }
  // The list as the page takes it, and the buffers to transfer.
  take() {
    const list = {
      count: this.count,
      starts: this.starts.slice(0, this.count),
      ends: this.ends.slice(0, this.count),
      crcs: this.crcs.slice(0, this.count),
      nameEnds: this.nameEnds.slice(0, this.count),
      names: this.names.slice(0, this.nameSize),
    };
    return [list, [list.starts.buffer, list.ends.buffer, list.crcs.buffer, list.nameEnds.buffer, list.names.buffer]];
  }
}
createTavrelin().then(
  (tavrelin) => {
    let split = null;
    let missions = new MissionList();
    let name = null;
    let fed = 0;
    let failed = false;
    // `name` is the address of the mission's name in the WebAssembly's memory, where it stays
    // until the next mission begins.
    tavrelin.onMissionBegin = (begun) => {
      name = begun;
    };
    tavrelin.onMissionCommit = (start, size, crc) => {
      missions.add(tavrelin.HEAPU8, name, start, start + size, crc);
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

    function end(done) {
      say();
      const [list, buffers] = missions.take();
      postMessage({ end: { done, headerSize: tavrelin._tavrelinHeaderSize(), missions: list }, split }, buffers);
      missions = new MissionList();
    }

    onmessage = ({ data }) => {
      if (data.start) {
        split = data.split;
      }
      try {
        if (data.start) {
          missions = new MissionList();
          name = null;
          fed = 0;
          failed = false;
          tavrelin._tavrelinStart();
          say();
        } else if (data.bytes) {
          fed += data.size;
          if (!failed) {
            failed = !feed(new Uint8Array(data.bytes, 0, data.size));
            if (failed) {
              postMessage({ failed: true, split });
            }
          }
          postMessage({ fed, bytes: data.bytes, split }, [data.bytes]);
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
