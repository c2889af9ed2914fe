// A split's missions, as a few numbers each: where each starts and ends in the chosen file, its CRC-32 and its name's bytes.

const decoder = new TextDecoder();

export class Missions {
  // `list` as the split worker gives it ({ count, starts, ends, crcs, names, nameEnds }, see
  // MissionList in split_worker.js).
  constructor(list = { count: 0, starts: [], ends: [], crcs: [], names: new Uint8Array(0), nameEnds: [] }) {
    this.list = list;
  }
  get count() {
    return this.list.count;
  }
  name(index) {
    const { names, nameEnds } = this.list;
    return decoder.decode(names.subarray(index === 0 ? 0 : nameEnds[index - 1], nameEnds[index]));
  }
  start(index) {
    return this.list.starts[index];
  }
  end(index) {
    return this.list.ends[index];
  }
  size(index) {
    return this.end(index) - this.start(index);
  }
  crc(index) {
    return this.list.crcs[index];
  }
  // Mission `index` as the ZIP writer takes it: { name, start, end, crc }.
  at(index) {
    return { name: this.name(index), start: this.start(index), end: this.end(index), crc: this.crc(index) };
  }
}

export const noMissions = new Missions();
