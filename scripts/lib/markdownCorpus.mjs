// The generated Markdown document every benchmark measures on: the same text for the same size and
// seed, so figures from different benchmarks and runs compare. It mixes what real notes hold —
// headings, paragraphs with inline markup and formulas, lists, aligned tables, fenced code, display
// formulas and a few diagrams — in ASCII and Chinese words.

const WORDS = ['quill', 'bay', 'markdown', 'editor', 'local', 'first', 'preview', 'render', 'table', 'block',
  'note', 'draft', '中文', '文本', '编辑', '预览', '文档', '标题', '段落', '公式'];

/** A deterministic pseudo-random source (Park–Miller). */
function randomSource(seed) {
  let state = seed % 2147483647 || 1;
  return () => (state = (state * 16807) % 2147483647) / 2147483647;
}

/**
 * Markdown of about `bytes` UTF-8 bytes (never less), cut at a block boundary.
 * Every 20th block is a heading, every 200th a display formula; five diagrams per MB.
 */
export function generateMarkdown({ bytes, seed = 7 }) {
  const random = randomSource(seed);
  const pick = () => WORDS[Math.floor(random() * WORDS.length)];
  const words = (count) => Array.from({ length: count }, pick).join(' ');
  const diagramEvery = Math.round(1_000_000 / 5 / 215); // a block is ~215 bytes on average
  let paragraph = 0;

  const paragraphText = () => {
    paragraph += 1;
    const parts = [words(8), `**${words(2)}**`, words(6), `\`${pick()}()\``, words(5),
      `[${words(2)}](https://example.com/${pick()})`, words(4), `==${words(2)}==`, words(7)];
    if (paragraph % 4 === 0) parts.push(`$x_${paragraph % 10}^2 + y = ${paragraph % 97}$`, words(3));
    return `${parts.join(' ')}.`;
  };
  const block = (index) => {
    if (index % 200 === 199) return `$$\n\\sum_{i=1}^{${index}} i^2 = \\frac{n(n+1)(2n+1)}{6}\n$$`;
    if (index % 20 === 0) return `${'#'.repeat(1 + ((index / 20) % 3))} ${words(3)} ${index / 20 + 1}`;
    if (index % diagramEvery === diagramEvery - 1) return '```mermaid\ngraph TD\n  A[Start] --> B{Check}\n  B --> C[Done]\n```';
    switch (index % 7) {
      case 2:
        return Array.from({ length: 4 }, () => `- ${words(6)}`).join('\n');
      case 4:
        return ['| Name | Count | Note |', '| :--- | ---: | :---: |',
          ...Array.from({ length: 4 }, (_, row) => `| ${pick()} | ${row * 7} | ${words(2)} |`)].join('\n');
      case 6:
        return `\`\`\`ts\nconst ${pick()} = ${index};\nfunction f(a: number) {\n  return a * 2;\n}\n\`\`\``;
      default:
        return paragraphText();
    }
  };

  const blocks = [];
  let size = 0;
  for (let index = 0; size < bytes; index += 1) {
    const text = block(index);
    blocks.push(text);
    size += Buffer.byteLength(text) + 2;
  }
  return `${blocks.join('\n\n')}\n`;
}

/** The diagrams of a diagram-syntax documentation page, one of each kind in turn. */
const DIAGRAM_KINDS = [
  (n) => `flowchart LR\n  A${n}[Start] --> B${n}{Check ${n}}\n  B${n} -->|yes| C${n}[Done]\n  B${n} -->|no| D${n}[Retry]\n  D${n} --> A${n}`,
  (n) => `sequenceDiagram\n  Alice->>Bob: Hello ${n}\n  Bob-->>Alice: Hi\n  Alice-)Bob: See you`,
  (n) => `classDiagram\n  class Shape${n} {\n    +area() float\n  }\n  Shape${n} <|-- Circle${n}\n  Shape${n} <|-- Square${n}`,
  (n) => `stateDiagram-v2\n  [*] --> Still${n}\n  Still${n} --> Moving${n}\n  Moving${n} --> Still${n}\n  Moving${n} --> [*]`,
  (n) => `pie title Share ${n}\n  "A" : ${40 + (n % 20)}\n  "B" : 30\n  "C" : 20`,
  (n) => `graph TD\n  X${n} --> Y${n}\n  Y${n} --> Z${n}\n  X${n} --> Z${n}`,
];

/**
 * A documentation page about a diagram syntax, about 53 KB: a heading and a paragraph of prose
 * before each of its `diagrams` diagrams (111 by default), of every kind in turn.
 */
export function generateDiagramDocument({ diagrams = 111, seed = 3 } = {}) {
  const random = randomSource(seed);
  const pick = () => WORDS[Math.floor(random() * WORDS.length)];
  const words = (count) => Array.from({ length: count }, pick).join(' ');
  const blocks = ['# Diagram syntax'];
  for (let n = 0; n < diagrams; n++) {
    blocks.push(`## Example ${n + 1}`, `${words(30)}.`, `\`\`\`mermaid\n${DIAGRAM_KINDS[n % DIAGRAM_KINDS.length](n)}\n\`\`\``, `${words(24)}.`);
  }
  return `${blocks.join('\n\n')}\n`;
}
