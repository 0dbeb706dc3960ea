// A small, valid PDF written byte by byte (cross-reference offsets included), so that tests can upload
// a real document without shipping binary fixtures. Each page shows one line of text in Helvetica, or
// the content stream given for it (font /F1 is Helvetica).

/** A PDF string literal's body: backslashes and parentheses escaped. */
export const pdfText = (text) => text.replace(/[\\()]/g, (c) => `\\${c}`);

/**
 * @param {{ title?: string, pages?: number, contents?: string[] }} [options]
 * @returns {Buffer}
 */
export function makePdf({ title = "Test paper", pages: pageCount = 2, contents } = {}) {
  const pages = contents?.length ?? pageCount;
  const escape = pdfText;
  const objects = [];
  const add = (body) => {
    objects.push(body);
    return objects.length;
  };
  const catalog = add(""); // filled once the page tree's number is known
  const tree = add("");
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const kids = [];
  for (let page = 1; page <= pages; page += 1) {
    const text = contents?.[page - 1] ?? `BT /F1 18 Tf 72 720 Td (${escape(title)} - page ${page}) Tj ET`;
    const content = add(`<< /Length ${Buffer.byteLength(text)} >>\nstream\n${text}\nendstream`);
    kids.push(
      add(`<< /Type /Page /Parent ${tree} 0 R /MediaBox [0 0 612 792] /Contents ${content} 0 R ` +
        `/Resources << /Font << /F1 ${font} 0 R >> >> >>`),
    );
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${tree} 0 R >>`;
  objects[tree - 1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${pages} >>`;
  const info = add(`<< /Title (${escape(title)}) /Author (Test Author) /CreationDate (D:20240101000000Z) >>`);

  let out = "%PDF-1.4\n";
  const offsets = objects.map((body, index) => {
    const offset = Buffer.byteLength(out);
    out += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R /Info ${info} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}
