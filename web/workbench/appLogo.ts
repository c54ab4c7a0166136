// The application's logo as a data URL: a dark square with a bold monogram, a downward arrow (the
// document going to disk) and a smile. The side rail and the About box show it.
const LOGO_SVG = [
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024" fill="none">',
  '<rect width="1024" height="1024" fill="#17313B"/>',
  '<path d="M244 690V281L512 520L780 281V690" stroke="#F7F3EA" stroke-width="112" stroke-linecap="round" stroke-linejoin="round"/>',
  '<path d="M512 574V758M420 694L512 786L604 694" stroke="#ED7054" stroke-width="72" stroke-linecap="round" stroke-linejoin="round"/>',
  '<path d="M326 842C440 878 584 878 698 842" stroke="#27B4B8" stroke-width="52" stroke-linecap="round"/>',
  '</svg>',
].join('');

export const appLogo = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(LOGO_SVG)}`;
