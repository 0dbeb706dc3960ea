// An in-memory Word for the pane's tests: Office.onReady, document settings with asynchronous save,
// and Word.run with request contexts whose commands wait in a queue until context.sync(). Proxy
// properties throw until they were loaded and synchronised, as Word's do, so code that passes here
// has its batching and loading right. The document is a list of paragraphs of text runs and inline
// content controls, plus block content controls holding paragraphs.

type Font = Record<string, unknown>;
type Run = { kind: 'text'; text: string; font: Font } | { kind: 'control'; control: Control };
type Paragraph = { runs: Run[]; format: Record<string, unknown>; font: Font; pageBreak?: boolean };
export type Control = { id: number; tag: string; title: string; appearance: string; cannotDelete: boolean; font: Font; text: string; paragraphs: Paragraph[] | null };
type Block = { kind: 'paragraph'; paragraph: Paragraph } | { kind: 'control'; control: Control };
type Cursor = { paragraph: Paragraph; run: number } | { control: Control };

export class WordDocument {
  blocks: Block[] = [];
  settings: Record<string, unknown> = {};
  savedSettings: Record<string, unknown> = {};
  cursor: Cursor | null = null;
  syncs = 0;
  failSave: string | null = null;
  private nextId = 1;

  constructor(text = '') {
    for (const line of text.split('\n')) this.blocks.push({ kind: 'paragraph', paragraph: this.paragraph(line) });
  }
  paragraph(text: string): Paragraph {
    return { runs: text === '' ? [] : [{ kind: 'text', text, font: {} }], format: {}, font: {} };
  }
  newControl(fields: Partial<Control>): Control {
    return { id: this.nextId++, tag: '', title: '', appearance: 'BoundingBox', cannotDelete: false, font: {}, text: '', paragraphs: null, ...fields };
  }
  paragraphText(paragraph: Paragraph) {
    return paragraph.runs.map((run) => (run.kind === 'text' ? run.text : run.control.text)).join('');
  }
  controlText(control: Control) {
    return control.paragraphs === null ? control.text : control.paragraphs.map((p) => this.paragraphText(p)).join('\n');
  }
  /** Every content control in document order. */
  controls(): Control[] {
    const found: Control[] = [];
    const inParagraph = (p: Paragraph) => p.runs.forEach((run) => run.kind === 'control' && found.push(run.control));
    for (const block of this.blocks) {
      if (block.kind === 'paragraph') inParagraph(block.paragraph);
      else {
        found.push(block.control);
        block.control.paragraphs?.forEach(inParagraph);
      }
    }
    return found;
  }
  text(): string {
    return this.blocks.map((block) => (block.kind === 'paragraph' ? this.paragraphText(block.paragraph) : this.controlText(block.control))).join('\n');
  }
  /** Puts the cursor right after the first occurrence of `text` in the body's paragraphs. */
  placeCursorAfter(text: string) {
    for (const block of this.blocks) {
      if (block.kind !== 'paragraph') continue;
      const runs = block.paragraph.runs;
      for (let i = 0; i < runs.length; i += 1) {
        const run = runs[i]!;
        if (run.kind !== 'text') continue;
        const at = run.text.indexOf(text);
        if (at < 0) continue;
        const end = at + text.length;
        const rest = run.text.slice(end);
        run.text = run.text.slice(0, end);
        if (rest !== '') runs.splice(i + 1, 0, { kind: 'text', text: rest, font: { ...run.font } });
        this.cursor = { paragraph: block.paragraph, run: i + 1 };
        return;
      }
    }
    throw new Error(`no text ${text}`);
  }
  placeCursorInside(control: Control) {
    this.cursor = { control };
  }
  /** A citation paragraph pasted from elsewhere: a control whose cluster this document lacks. */
  pasteControl(tag: string, title: string, text: string) {
    const control = this.newControl({ tag, title, text });
    this.blocks.splice(1, 0, { kind: 'paragraph', paragraph: { runs: [{ kind: 'control', control }], format: {}, font: {} } });
    return control;
  }
  enclosing(): Control | null {
    if (this.cursor === null) return null;
    if ('control' in this.cursor) return this.cursor.control;
    return null;
  }
  insertAtCursor(text: string): Run {
    const run: Run = { kind: 'text', text, font: {} };
    const cursor = this.cursor;
    if (cursor === null || 'control' in cursor) {
      const last = this.blocks.find((block) => block.kind === 'paragraph');
      if (last === undefined || last.kind !== 'paragraph') throw new Error('no paragraph');
      last.paragraph.runs.push(run);
      return run;
    }
    cursor.paragraph.runs.splice(cursor.run, 0, run);
    cursor.run += 1;
    return run;
  }
  wrapRun(run: Run): Control {
    for (const block of this.blocks) {
      const runs = block.kind === 'paragraph' ? block.paragraph.runs : [];
      const at = runs.indexOf(run);
      if (at >= 0 && run.kind === 'text') {
        const control = this.newControl({ text: run.text, font: run.font });
        runs[at] = { kind: 'control', control };
        return control;
      }
    }
    throw new Error('InvalidArgument: the range is not in the document');
  }
  wrapParagraph(paragraph: Paragraph): Control {
    const at = this.blocks.findIndex((block) => block.kind === 'paragraph' && block.paragraph === paragraph);
    if (at < 0) throw new Error('InvalidArgument: the paragraph is not in the document');
    const control = this.newControl({ paragraphs: [paragraph] });
    this.blocks[at] = { kind: 'control', control };
    return control;
  }
  removeControl(control: Control) {
    for (const [index, block] of this.blocks.entries()) {
      if (block.kind === 'control' && block.control === control) {
        this.blocks.splice(index, 1, ...(control.paragraphs ?? []).map((paragraph) => ({ kind: 'paragraph' as const, paragraph })));
        return;
      }
      if (block.kind !== 'paragraph') continue;
      const at = block.paragraph.runs.findIndex((run) => run.kind === 'control' && run.control === control);
      if (at >= 0) block.paragraph.runs[at] = { kind: 'text', text: control.text, font: control.font };
    }
  }
  bibliography(): Control | undefined {
    return this.controls().find((control) => control.tag === 'VMR-BIBLIOGRAPHY');
  }
}

const notLoaded = (name: string) => new Error(`PropertyNotLoaded: The property '${name}' is not available. Load it and call context.sync() first.`);

/** A proxy whose reads need load + sync, whose writes and calls wait in the context's queue. */
class Proxy<T extends object> {
  private loaded = new Set<string>();
  private values: Record<string, unknown> = {};
  constructor(
    protected readonly context: Context,
    protected readonly resolve: () => T,
    private readonly readable: Record<string, (target: T) => unknown>,
    writable: Record<string, (target: T, value: unknown) => void>,
  ) {
    for (const name of new Set([...Object.keys(readable), ...Object.keys(writable)])) {
      Object.defineProperty(this, name, {
        get: () => {
          if (!this.loaded.has(name)) throw notLoaded(name);
          return this.values[name];
        },
        set: (value: unknown) => {
          const write = writable[name];
          if (write === undefined) throw new Error(`InvalidArgument: '${name}' is read-only`);
          this.values[name] = value;
          context.queue(() => write(this.resolve(), value));
        },
        enumerable: true,
      });
    }
  }
  load(properties = '') {
    const names = properties === '' ? Object.keys(this.readable) : properties.split(',').map((p) => p.trim());
    this.context.queue(() => this.fill(names));
    return this;
  }
  /** Reads the values now, inside a sync; they become readable when the sync returns. */
  fill(names: string[]) {
    const target = this.resolve();
    for (const name of names) {
      const read = this.readable[name];
      if (read === undefined) throw new Error(`InvalidArgument: cannot load '${name}'`);
      this.values[name] = read(target);
    }
    this.context.afterSync(() => names.forEach((name) => this.loaded.add(name)));
  }
}

const fontFields = ['name', 'size', 'color', 'bold', 'italic', 'underline', 'superscript', 'subscript', 'nameEastAsia', 'nameAscii', 'nameOther'];
function fontProxy(context: Context, resolve: () => Font) {
  const readable = Object.fromEntries(fontFields.map((name) => [name, (font: Font) => font[name]]));
  const writable = Object.fromEntries(fontFields.map((name) => [name, (font: Font, value: unknown) => (font[name] = value)]));
  return new Proxy<Font>(context, resolve, readable, writable);
}

const paragraphFields = ['alignment', 'lineSpacing', 'spaceBefore', 'spaceAfter', 'leftIndent', 'rightIndent', 'firstLineIndent'];
function paragraphProxy(context: Context, resolve: () => Paragraph) {
  const readable = Object.fromEntries([...paragraphFields.map((n) => [n, (p: Paragraph) => p.format[n]]), ['text', (p: Paragraph) => context.doc.paragraphText(p)]]);
  const writable = Object.fromEntries(paragraphFields.map((n) => [n, (p: Paragraph, v: unknown) => (p.format[n] = v)]));
  const proxy = new Proxy<Paragraph>(context, resolve, readable, writable) as Proxy<Paragraph> & Record<string, unknown>;
  proxy.font = fontProxy(context, () => resolve().font);
  proxy.insertContentControl = () => {
    const result = context.deferred<Control>();
    context.queue(() => result.set(context.doc.wrapParagraph(resolve())));
    return controlProxy(context, result.get);
  };
  proxy.insertText = (text: string, where: string) => {
    if (where !== 'Replace') throw new Error('InvalidArgument');
    context.queue(() => {
      resolve().runs = [{ kind: 'text', text, font: {} }];
    });
    return proxy;
  };
  return proxy;
}

function controlProxy(context: Context, resolve: () => Control) {
  const doc = context.doc;
  const readable = {
    tag: (c: Control) => c.tag,
    title: (c: Control) => c.title,
    appearance: (c: Control) => c.appearance,
    cannotDelete: (c: Control) => c.cannotDelete,
    text: (c: Control) => doc.controlText(c),
    isNullObject: () => false,
  };
  const writable = {
    tag: (c: Control, v: unknown) => (c.tag = String(v)),
    title: (c: Control, v: unknown) => (c.title = String(v)),
    appearance: (c: Control, v: unknown) => (c.appearance = String(v)),
    cannotDelete: (c: Control, v: unknown) => (c.cannotDelete = Boolean(v)),
  };
  const proxy = new Proxy<Control>(context, resolve, readable, writable) as Proxy<Control> & Record<string, unknown>;
  proxy.font = fontProxy(context, () => resolve().font);
  proxy.insertText = (text: string, where: string) => {
    if (where !== 'Replace') throw new Error('InvalidArgument: only Replace is offered here');
    context.queue(() => {
      const control = resolve();
      if (control.paragraphs === null) control.text = text;
      else control.paragraphs = [{ runs: [{ kind: 'text', text, font: {} }], format: {}, font: {} }];
    });
    return { font: fontProxy(context, () => resolve().font) };
  };
  proxy.insertParagraph = (text: string, where: string) => {
    if (where !== 'End') throw new Error('InvalidArgument');
    const result = context.deferred<Paragraph>();
    context.queue(() => {
      const control = resolve();
      if (control.paragraphs === null) throw new Error('InvalidArgument: an inline control holds no paragraphs');
      const paragraph = doc.paragraph(text);
      control.paragraphs.push(paragraph);
      result.set(paragraph);
    });
    return paragraphProxy(context, result.get);
  };
  const paragraphs = { items: [] as unknown[] } as Record<string, unknown>;
  let paragraphsLoaded = false;
  Object.defineProperty(paragraphs, 'items', {
    get: () => {
      if (!paragraphsLoaded) throw notLoaded('items');
      return paragraphs._items;
    },
  });
  paragraphs.load = () => {
    context.queue(() => {
      const list = resolve().paragraphs ?? [];
      paragraphs._items = list.map((p) => paragraphProxy(context, () => p));
      context.afterSync(() => (paragraphsLoaded = true));
    });
    return paragraphs;
  };
  paragraphs.getFirst = () =>
    paragraphProxy(context, () => {
      const first = resolve().paragraphs?.[0];
      if (first === undefined) throw new Error('ItemNotFound');
      return first;
    });
  proxy.paragraphs = paragraphs;
  proxy.delete = (keepContent: boolean) => {
    if (!keepContent) throw new Error('the pane keeps the text of removed controls');
    context.queue(() => doc.removeControl(resolve()));
  };
  proxy.select = () => context.queue(() => doc.placeCursorInside(resolve()));
  return proxy;
}

class Context {
  private commands: (() => void)[] = [];
  private after: (() => void)[] = [];
  constructor(readonly doc: WordDocument) {}
  queue(command: () => void) {
    this.commands.push(command);
  }
  afterSync(step: () => void) {
    this.after.push(step);
  }
  deferred<T>() {
    let value: T | undefined;
    let set = false;
    return {
      set: (v: T) => {
        value = v;
        set = true;
      },
      get: (): T => {
        if (!set) throw new Error('the object is used before the command that makes it ran');
        return value as T;
      },
    };
  }
  async sync() {
    this.doc.syncs += 1;
    const commands = this.commands;
    this.commands = [];
    await Promise.resolve();
    for (const command of commands) command();
    const after = this.after;
    this.after = [];
    after.forEach((step) => step());
  }
  get document() {
    const doc = this.doc;
    const context = this;
    const controls = { _items: [] as unknown[] } as Record<string, unknown>;
    let controlsLoaded = false;
    Object.defineProperty(controls, 'items', {
      get: () => {
        if (!controlsLoaded) throw notLoaded('items');
        return controls._items;
      },
    });
    controls.load = (properties: string) => {
      const names = properties.split(',').map((p) => p.trim().replace(/^items\//, ''));
      context.queue(() => {
        controls._items = doc.controls().map((control) => {
          const proxy = controlProxy(context, () => control);
          proxy.fill(names.filter((name) => name !== ''));
          return proxy;
        });
        context.afterSync(() => (controlsLoaded = true));
      });
      return controls;
    };
    return {
      contentControls: controls,
      getSelection: () => {
        const selection: Record<string, unknown> = {};
        selection.insertText = (text: string, where: string) => {
          if (where !== 'End') throw new Error('InvalidArgument');
          const result = context.deferred<Run>();
          context.queue(() => result.set(doc.insertAtCursor(text)));
          return {
            insertContentControl: () => {
              const made = context.deferred<Control>();
              context.queue(() => made.set(doc.wrapRun(result.get())));
              return controlProxy(context, made.get);
            },
          };
        };
        Object.defineProperty(selection, 'parentContentControlOrNullObject', {
          get: () => {
            const value: Record<string, unknown> = {};
            let state: { loaded: boolean; control: Control | null } = { loaded: false, control: null };
            for (const name of ['isNullObject', 'tag']) {
              Object.defineProperty(value, name, {
                get: () => {
                  if (!state.loaded) throw notLoaded(name);
                  return name === 'isNullObject' ? state.control === null : (state.control?.tag ?? '');
                },
              });
            }
            value.load = () => {
              context.queue(() => {
                const control = doc.enclosing();
                context.afterSync(() => (state = { loaded: true, control }));
              });
              return value;
            };
            return value;
          },
        });
        return selection;
      },
      body: {
        insertBreak: (kind: string, where: string) => {
          if (kind !== 'Page' || where !== 'End') throw new Error('InvalidArgument');
          context.queue(() => doc.blocks.push({ kind: 'paragraph', paragraph: { ...doc.paragraph(''), pageBreak: true } }));
        },
        insertParagraph: (text: string, where: string) => {
          if (where !== 'End') throw new Error('InvalidArgument');
          const result = context.deferred<Paragraph>();
          context.queue(() => {
            const paragraph = doc.paragraph(text);
            doc.blocks.push({ kind: 'paragraph', paragraph });
            result.set(paragraph);
          });
          return paragraphProxy(context, result.get);
        },
      },
    };
  }
}

/** Installs Office and Word on the global object over `doc`. */
export function installWord(doc: WordDocument, options: { api13?: boolean } = {}) {
  const globals = globalThis as Record<string, unknown>;
  globals.Word = {
    run: async <T>(work: (context: Context) => Promise<T>) => {
      const context = new Context(doc);
      const result = await work(context);
      await context.sync();
      doc.syncs -= 1; // the closing flush is not a round trip the pane asked for
      return result;
    },
  };
  globals.Office = {
    onReady: () => Promise.resolve({ host: 'Word', platform: 'PC' }),
    context: {
      requirements: { isSetSupported: (name: string, version?: string) => name === 'WordApi' && (options.api13 ?? true ? true : version !== '1.3') },
      ui: { openBrowserWindow: () => undefined },
      diagnostics: { platform: 'PC', version: '16.0' },
      document: {
        settings: {
          get: (name: string) => doc.settings[name] ?? null,
          set: (name: string, value: unknown) => (doc.settings[name] = value),
          saveAsync: (callback: (result: { status: string; error?: { message: string } }) => void) =>
            setTimeout(() => {
              if (doc.failSave !== null) return callback({ status: 'failed', error: { message: doc.failSave } });
              doc.savedSettings = structuredClone(doc.settings);
              callback({ status: 'succeeded' });
            }, 0),
        },
      },
    },
  };
  return doc;
}
