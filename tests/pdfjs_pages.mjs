// SPDX-License-Identifier: BSD-2-Clause
// node pdfjs_pages.mjs FILE.pdf PAGE OUT.pbm: writes the image that pdf.js
// decodes for a page (its own JBIG2 decoder) as a PBM, read out of the
// page's operator list, so that no canvas is needed.
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { readFileSync, writeFileSync } from 'node:fs';

const [, , pdfPath, pageNumber, outPath] = process.argv;
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(pdfPath)), verbosity: 0 }).promise;
const page = await doc.getPage(Number(pageNumber));
const ops = await page.getOperatorList();
const at = ops.fnArray.indexOf(pdfjs.OPS.paintImageXObject);
const maskAt = ops.fnArray.indexOf(pdfjs.OPS.paintImageMaskXObject);
if (at < 0 && maskAt < 0) throw new Error('no image on the page');
// A stencil mask's bits, pdf.js's /Decode applied, are kept by name
// (or come with the operation): written black where it paints.
const fetch = (name) => new Promise((resolve) => page.objs.get(name, resolve));
let img;
if (at >= 0) img = await fetch(ops.argsArray[at][0]);
else {
  const mask = ops.argsArray[maskAt][0];
  img = { ...(typeof mask.data === 'string' ? await fetch(mask.data) : mask), kind: 'mask' };
}
const { width, height, data, kind } = img;
const stride = (width + 7) >> 3;
const out = Buffer.alloc(stride * height);
for (let y = 0; y < height; ++y) {
  for (let x = 0; x < width; ++x) {
    let white;
    if (kind === 'mask') white = (data[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
    else if (kind === pdfjs.ImageKind.GRAYSCALE_1BPP) white = (data[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
    else if (kind === pdfjs.ImageKind.RGB_24BPP) white = data[(y * width + x) * 3] > 127;
    else white = data[(y * width + x) * 4] > 127;
    if (!white) out[y * stride + (x >> 3)] |= 0x80 >> (x & 7);
  }
}
writeFileSync(outPath, Buffer.concat([Buffer.from(`P4\n${width} ${height}\n`), out]));
