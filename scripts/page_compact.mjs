// A page made small: its lines without indentation, and its script rewritten from its own
// tokens (Debian's acorn) without comments and without the spaces that no two neighbouring
// tokens need; every line break stays, so automatic semicolons fall where they did. A .js
// file is all script. Called by scripts/build_web.sh: node page_compact.mjs IN OUT
import fs from 'node:fs';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const acorn = require('acorn');  // found through NODE_PATH (/usr/share/nodejs)
const [input, output] = process.argv.slice(2);
const page = fs.readFileSync(input, 'utf-8'), js = input.endsWith('.js');
const open = js ? 0 : page.indexOf('<script>') + '<script>'.length, close = js ? page.length : page.indexOf('</script>', open);
if (!js && (open < 8 || close < 0)) {
  console.error(`page_compact: no <script> in ${input}`);
  process.exit(1);
}

const script = page.slice(open, close);
let out = '', end = -1, last = '';
for (const token of acorn.tokenizer(script, {ecmaVersion: 'latest'})) {
  const text = script.slice(token.start, token.end);
  if (end >= 0) {
    const gap = script.slice(end, token.start);
    if (gap.includes('\n')) out += '\n';
    else if (gap && (/[\w$]$/.test(last) && /^[\w$]/.test(text) || /[+-]$/.test(last) && /^[+-]/.test(text))) out += ' ';
  }
  out += text;
  end = token.end;
  last = text;
}
out = out.replace(/\n+/g, '\n').trim();
const lines = s => s.split('\n').map(l => l.trim()).filter(Boolean).join('\n');
fs.writeFileSync(output, js ? `${out}\n` : `${lines(page.slice(0, open))}\n${out}\n${lines(page.slice(close))}\n`);
