import { describe, expect, it } from 'vitest';
import { isFineGrained, sameStamp, stampOf, type FileStamp } from './fileStamp';

const stamp: FileStamp = {
  device: '2049',
  inode: '18446744073709551615',
  size: 5,
  modifiedNs: '1700000000123456789',
  changedNs: '1700000000123456789',
};

describe('file stamps', () => {
  it.each([
    ['a whole stamp', stamp, stamp],
    ['null', null, null],
    ['a number where a text belongs', { ...stamp, inode: 12 }, null],
    ['a negative size', { ...stamp, size: -1 }, null],
    ['a time that is no number', { ...stamp, modifiedNs: '17e8' }, null],
    ['a missing time', { ...stamp, changedNs: undefined }, null],
  ])('an answer of %s reads as that stamp or none', (_case, answer, expected) => {
    expect(stampOf(answer)).toEqual(expected);
  });

  it.each<[string, Partial<FileStamp>]>([
    ['device', { device: '2050' }],
    ['inode, beyond the exact range of a number', { inode: '18446744073709551614' }],
    ['size', { size: 6 }],
    ['modification time, by a nanosecond', { modifiedNs: '1700000000123456790' }],
    ['status-change time', { changedNs: '1700000001123456789' }],
  ])('differ in the %s', (_field, change) => {
    expect(sameStamp(stamp, { ...stamp, ...change })).toBe(false);
    expect(sameStamp(stamp, { ...stamp })).toBe(true);
  });

  it.each([
    ['both times with a fraction', '1700000000123456789', '1700000000000000001', true],
    ['one time with a fraction', '1700000000000000000', '1700000000500000000', true],
    ['both in whole seconds', '1700000000000000000', '1700000005000000000', false],
    ['the epoch itself', '0', '0', false],
  ])('%s: an unchanged stamp proves an unchanged file = %s', (_case, modifiedNs, changedNs, fine) => {
    expect(isFineGrained({ ...stamp, modifiedNs, changedNs })).toBe(fine);
  });
});
