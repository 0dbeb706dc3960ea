// A two-page English paper for the translation tests, written with the plain PDF writer: a title,
// body paragraphs, a drawn figure with its numbered caption below it, and a References heading with
// two entries on the second page.
import { makePdf, pdfText } from "./pdf.mjs";

const body = [
  "Attention lets a translation model look at every source word when it writes the next target word.",
  "We compare additive and multiplicative attention on twelve small benchmarks with 3200 sentences each.",
  "Multi-head attention gives the best quality on long sentences and costs little extra training time.",
];

/** Lines of 10-point text from `top` down, 14 points apart. */
const lines = (top, texts, size = 10) =>
  `BT /F1 ${size} Tf 72 ${top} Td 14 TL ${texts.map((text) => `(${pdfText(text)}) Tj T*`).join(" ")} ET`;

export const figureCaption = "Figure 1: Accuracy of the attention models on the 12 benchmarks.";

export function makeTranslationPaper() {
  const first = [
    lines(730, ["Attention Mechanisms in Small Translation Models"], 18),
    lines(690, body),
    // The figure: two filled bars well clear of the text around them.
    "0.2 0.4 0.8 rg 160 470 120 150 re f 0.8 0.4 0.2 rg 320 470 120 110 re f 0 g",
    lines(440, [figureCaption], 9),
    lines(400, body.slice().reverse()),
  ].join("\n");
  const second = [
    lines(730, body),
    lines(660, ["References"], 13),
    lines(630, [
      "[1] D. Bahdanau, K. Cho and Y. Bengio. Neural machine translation by jointly learning to align. 2015.",
      "[2] A. Vaswani et al. Attention is all you need. 2017.",
    ]),
  ].join("\n");
  return makePdf({ title: "Attention Mechanisms in Small Translation Models", contents: [first, second] });
}
