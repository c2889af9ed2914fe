// MISSIONS.zip as a list of Blob parts: each mission's headers, then its bytes as a slice of the
// chosen file, so the browser reads the file only when it saves the ZIP.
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

  // The CRC-32 of two runs of bytes joined, from each run's CRC and the second's length, as
  // zlib's crc32_combine computes it: the first CRC times x^(8 * length) modulo the
  // polynomial, then the second CRC added. The page's CRC workers give a mission's CRC in
  // runs, one per block of the file it spans.
  const POLYNOMIAL = 0xedb88320;
  // a * b modulo the polynomial, in the CRC's reflected bit order (x^0 is the top bit).
  function multiplyModP(a, b) {
    let product = 0;
    for (let bit = 0x80000000; bit !== 0; bit >>>= 1) {
      if (a & bit) {
        product ^= b;
      }
      b = b & 1 ? (b >>> 1) ^ POLYNOMIAL : b >>> 1;
    }
    return product >>> 0;
  }
  // x^(2^k) modulo the polynomial, for k from 0 to 31.
  const powers = [0x40000000];
  for (let k = 1; k < 32; k += 1) {
    powers.push(multiplyModP(powers[k - 1], powers[k - 1]));
  }
  function crc32Combine(first, second, secondLength) {
    // Zero times any power is zero: a mission that lies in one run costs nothing here.
    if (first === 0) {
      return second >>> 0;
    }
    // x^(8 * secondLength), from the powers of two that make up 8 * secondLength; the length
    // may pass 2^32, so it is halved by division.
    let shift = 0x80000000;
    for (let n = secondLength, k = 3; n > 0; n = Math.floor(n / 2), k += 1) {
      if (n % 2 === 1) {
        shift = multiplyModP(powers[k % 32], shift);
      }
    }
    return (multiplyModP(shift, first) ^ second) >>> 0;
  }

  return { writer, parts, crc32Combine };
})();
