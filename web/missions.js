// A split's missions: each one's name, where it starts and ends in the chosen file, and its CRC-32.

export class Missions {
  // `list` as the split worker gives it, [{ name, start, end }], and `crcs` each one's CRC-32.
  constructor(list = [], crcs = []) {
    this.list = list;
    this.crcs = crcs;
  }
  get count() {
    return this.list.length;
  }
  name(index) {
    return this.list[index].name;
  }
  start(index) {
    return this.list[index].start;
  }
  end(index) {
    return this.list[index].end;
  }
  size(index) {
    return this.end(index) - this.start(index);
  }
  crc(index) {
    return this.crcs[index];
  }
  // Mission `index` as the ZIP writer takes it: { name, start, end, crc }.
  at(index) {
    return { name: this.name(index), start: this.start(index), end: this.end(index), crc: this.crc(index) };
  }
}

export const noMissions = new Missions();
