// citeproc-js ships no types; the pane's engine wrapper states the part it uses.
declare module 'citeproc' {
  const module: unknown;
  export default module;
}
