// The heights of the preview's blocks, one after the other down the page, with each block's top
// and the block at a position found in logarithmic time: a scroll event, a jump or a resize of one
// block never walks the whole document. A Fenwick tree over the heights.

export class BlockHeights {
  private heights: Float64Array;
  private tree: Float64Array;

  constructor(heights: readonly number[] = []) {
    this.heights = Float64Array.from(heights);
    this.tree = new Float64Array(heights.length + 1);
    this.rebuild();
  }

  private rebuild(): void {
    const { heights, tree } = this;
    tree.fill(0);
    for (let index = 0; index < heights.length; index++) {
      const node = index + 1;
      tree[node]! += heights[index]!;
      const parent = node + (node & -node);
      if (parent < tree.length) tree[parent]! += tree[node]!;
    }
  }

  get count(): number {
    return this.heights.length;
  }

  height(index: number): number {
    return this.heights[index] ?? 0;
  }

  /** Sets block `index`'s height; gives how much it changed. */
  set(index: number, height: number): number {
    const change = height - this.heights[index]!;
    if (change === 0) return 0;
    this.heights[index] = height;
    for (let node = index + 1; node < this.tree.length; node += node & -node) this.tree[node]! += change;
    return change;
  }

  /** The sum of the heights of the blocks before `index` (the total for `count`). */
  top(index: number): number {
    let sum = 0;
    for (let node = Math.min(index, this.count); node > 0; node -= node & -node) sum += this.tree[node]!;
    return sum;
  }

  get total(): number {
    return this.top(this.count);
  }

  /**
   * The block that covers `offset`: the last block whose top is at or before it and that has a
   * height, or the last block for an offset past the end; 0 before the first and without blocks.
   */
  indexAt(offset: number): number {
    if (this.count === 0 || offset < 0) return 0;
    // Descend the tree for the first index whose prefix sum exceeds the offset.
    let node = 0;
    let remaining = offset;
    for (let step = 1 << Math.floor(Math.log2(this.tree.length)); step > 0; step >>= 1) {
      const next = node + step;
      if (next < this.tree.length && this.tree[next]! <= remaining) {
        node = next;
        remaining -= this.tree[next]!;
      }
    }
    return Math.min(node, this.count - 1);
  }

  /** Replaces `removed` heights from `start` with `inserted` (one rebuild, as after a render). */
  splice(start: number, removed: number, inserted: readonly number[]): void {
    const next = new Float64Array(this.count - removed + inserted.length);
    next.set(this.heights.subarray(0, start));
    next.set(inserted, start);
    next.set(this.heights.subarray(start + removed), start + inserted.length);
    this.heights = next;
    this.tree = new Float64Array(next.length + 1);
    this.rebuild();
  }

  toArray(): number[] {
    return Array.from(this.heights);
  }
}
