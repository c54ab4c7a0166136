// Loaded only for its side effect on d3's selections (see diagrams.ts).
declare module 'd3-transition';
