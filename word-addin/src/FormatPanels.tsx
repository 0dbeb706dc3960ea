// The four format tiles of the "引用" tab and their inline panels.
import { useEffect, useState } from 'react';
import { citeApi, type StyleEntry } from './api';
import { applyStyle, loadStore, saveFormat, warmEngine, type FormatPart } from './citations';
import type { BibliographyFormat } from './store';
import { defaultTemplate, templateFields } from './template';
import { notInWord } from './word';

export type Notify = (title: string, body?: string, kind?: 'success' | 'error' | 'info') => void;
type Tile = 'style' | FormatPart;
const customChoice = '__custom__';
/** The longest example the service reads: one entry is a few hundred bytes. */
const maxExampleBytes = 8 * 1024;
const chineseFonts = ['宋体', '黑体', '仿宋', '楷体', '微软雅黑', '等线', '思源宋体', '思源黑体'];
const westernFonts = ['Times New Roman', 'Arial', 'Calibri', 'Cambria', 'Georgia', 'Garamond', 'Helvetica', 'Courier New'];
const markerFonts = ['Times New Roman', 'Arial', 'Calibri', 'Cambria', '宋体', '微软雅黑'];
const alignments = [
  ['left', '左对齐'],
  ['centered', '居中'],
  ['right', '右对齐'],
  ['justified', '两端对齐'],
] as const;
const spacings = [
  [1, '单倍'],
  [1.15, '1.15 倍'],
  [1.25, '1.25 倍'],
  [1.5, '1.5 倍'],
  [2, '双倍'],
] as const;

/** Runs `work` when the pane is next idle; gives the cancellation. */
function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(work, { timeout: 1000 });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = window.setTimeout(work, 150);
  return () => window.clearTimeout(timer);
}

type Edit = { format: BibliographyFormat; set: <K extends keyof BibliographyFormat>(key: K, value: BibliographyFormat[K]) => void };

function Select({ label, value, options, onChange }: { label: string; value: string; options: readonly (readonly [string, string])[]; onChange: (v: string) => void }) {
  return (
    <label>
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {options.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}
const pairs = (list: string[]) => list.map((item) => [item, item] as const);

function NumberField({ label, value, min, max, step = 0.5, onChange }: { label: string; value: number | ''; min: number; max: number; step?: number; onChange: (v: number | '') => void }) {
  return (
    <label>
      {label}
      <input type="number" value={value} min={min} max={max} step={step} onChange={(e) => onChange(e.target.value === '' ? '' : Number(e.target.value))} />
    </label>
  );
}
function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} /> {label}
    </label>
  );
}
function Colour({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <label>
      字体颜色
      <input type="color" value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}
function Paragraph({ edit, prefix }: { edit: Edit; prefix: 'heading' | '' }) {
  const { format, set } = edit;
  const key = (name: string) => (prefix === '' ? name.charAt(0).toLowerCase() + name.slice(1) : `heading${name}`) as keyof BibliographyFormat;
  return (
    <>
      <Select label="对齐方式" value={String(format[key('Alignment')])} options={alignments} onChange={(v) => set(key('Alignment'), v as never)} />
      <Select label="行距" value={String(format[key('LineSpacing')])} options={spacings.map(([v, t]) => [String(v), t] as const)} onChange={(v) => set(key('LineSpacing'), Number(v) as never)} />
      <NumberField label="段前（磅）" value={format[key('SpaceBefore')] as number} min={0} max={72} onChange={(v) => set(key('SpaceBefore'), v as never)} />
      <NumberField label="段后（磅）" value={format[key('SpaceAfter')] as number} min={0} max={72} onChange={(v) => set(key('SpaceAfter'), v as never)} />
    </>
  );
}

function MarkerPanel({ edit }: { edit: Edit }) {
  const { format, set } = edit;
  return (
    <fieldset>
      <legend>字符</legend>
      <Select label="字体" value={format.citationFontFamily} options={[['', '跟随正文'], ...pairs(markerFonts)]} onChange={(v) => set('citationFontFamily', v)} />
      <NumberField label="字号（磅）" value={format.citationFontSize > 0 ? format.citationFontSize : ''} min={5} max={72} onChange={(v) => set('citationFontSize', v === '' ? 0 : v)} />
      <Colour value={format.citationFontColor} onChange={(v) => set('citationFontColor', v)} />
      <Check label="加粗" checked={format.citationBold} onChange={(v) => set('citationBold', v)} />
      <Check label="倾斜" checked={format.citationItalic} onChange={(v) => set('citationItalic', v)} />
      <Check label="上标" checked={format.citationSuperscript} onChange={(v) => set('citationSuperscript', v)} />
    </fieldset>
  );
}

function HeadingPanel({ edit }: { edit: Edit }) {
  const { format, set } = edit;
  const english = format.headingLanguage === 'en';
  return (
    <>
      <fieldset>
        <legend>标题文字</legend>
        <Select
          label="标题样式"
          value={format.headingLanguage}
          options={[
            ['zh', '中文 · 参考文献'],
            ['en', 'English · References'],
          ]}
          onChange={(v) => {
            set('headingLanguage', v as 'zh' | 'en');
            set('heading', v === 'en' ? 'References' : '参考文献');
          }}
        />
        {english ? (
          <Select label="英文字体" value={format.headingWesternFontFamily} options={pairs(westernFonts)} onChange={(v) => set('headingWesternFontFamily', v)} />
        ) : (
          <Select label="中文字体" value={format.headingFontFamily} options={pairs(chineseFonts)} onChange={(v) => set('headingFontFamily', v)} />
        )}
        <NumberField label="字号（磅）" value={format.headingFontSize} min={5} max={36} onChange={(v) => set('headingFontSize', v === '' ? Number.NaN : v)} />
        <Colour value={format.headingFontColor} onChange={(v) => set('headingFontColor', v)} />
        <Check label="加粗" checked={format.headingBold} onChange={(v) => set('headingBold', v)} />
        <Check label="倾斜" checked={format.headingItalic} onChange={(v) => set('headingItalic', v)} />
        <Check label="下划线" checked={format.headingUnderline} onChange={(v) => set('headingUnderline', v)} />
      </fieldset>
      <fieldset>
        <legend>标题段落</legend>
        <Paragraph edit={edit} prefix="heading" />
      </fieldset>
    </>
  );
}

function EntryPanel({ edit }: { edit: Edit }) {
  const { format, set } = edit;
  return (
    <>
      <p className="muted small">参考文献内容格式设置</p>
      <fieldset>
        <legend>内容字体</legend>
        <Select label="中文字体" value={format.chineseFontFamily} options={pairs(chineseFonts)} onChange={(v) => set('chineseFontFamily', v)} />
        <Select label="英文字体" value={format.westernFontFamily} options={pairs(westernFonts)} onChange={(v) => set('westernFontFamily', v)} />
        <NumberField label="字号（磅）" value={format.fontSize} min={5} max={24} onChange={(v) => set('fontSize', v === '' ? Number.NaN : v)} />
        <Colour value={format.fontColor} onChange={(v) => set('fontColor', v)} />
        <Check label="加粗" checked={format.bold} onChange={(v) => set('bold', v)} />
        <Check label="倾斜" checked={format.italic} onChange={(v) => set('italic', v)} />
        <Check label="下划线" checked={format.underline} onChange={(v) => set('underline', v)} />
      </fieldset>
      <fieldset>
        <legend>内容段落</legend>
        <Paragraph edit={edit} prefix="" />
        <Select
          label="特殊缩进"
          value={format.indentType}
          options={[
            ['none', '无'],
            ['firstLine', '首行缩进'],
            ['hanging', '悬挂缩进'],
          ]}
          onChange={(v) => set('indentType', v as BibliographyFormat['indentType'])}
        />
        <NumberField label="缩进（字符）" value={format.indentSize} min={0} max={10} onChange={(v) => set('indentSize', v === '' ? Number.NaN : v)} />
      </fieldset>
    </>
  );
}

function StylePanel({ styles, choice, setChoice, template, setTemplate, notify }: { styles: StyleEntry[] | null; choice: string; setChoice: (v: string) => void; template: string; setTemplate: (v: string) => void; notify: Notify }) {
  const [recognising, setRecognising] = useState(false);
  const recognise = async () => {
    if (template.trim() === '') return notify('请先输入格式', '可直接粘贴一条通用参考文献示例。', 'info');
    if (new TextEncoder().encode(template.trim()).length > maxExampleBytes) return notify('格式识别失败', '示例过长，请只粘贴一条参考文献', 'error');
    setRecognising(true);
    try {
      setTemplate((await citeApi.formatTemplate(template.trim())).template);
      notify('已识别格式模板', '确认无误后保存。', 'success');
    } catch (failure) {
      notify('格式识别失败', failure instanceof Error ? failure.message : undefined, 'error');
    } finally {
      setRecognising(false);
    }
  };
  return (
    <>
      {styles === null ? (
        <p className="muted">正在加载样式…</p>
      ) : (
        <Select label="引用样式" value={choice} options={[...styles.map((s) => [s.id, s.title] as const), [customChoice, '自定义引用样式…']]} onChange={setChoice} />
      )}
      {choice === customChoice && (
        <div className="template-editor">
          <label>
            格式模板
            <textarea rows={6} value={template} placeholder="示例：[1] 作者甲, 作者乙. 论文标题[J]. 期刊名称, 2026, 12(3): 1-10." onChange={(e) => setTemplate(e.target.value)} />
          </label>
          <div className="chips">
            {templateFields.map((field) => (
              <button type="button" key={field} className="chip" onClick={() => setTemplate(template + field)}>
                {field}
              </button>
            ))}
          </div>
          <button type="button" disabled={recognising} onClick={() => void recognise()}>
            {recognising ? '识别中…' : '智能识别'}
          </button>
        </div>
      )}
    </>
  );
}

const tileTexts: Record<Tile, { title: string; intro: string; save: string; saved: string }> = {
  style: { title: '引用样式', intro: '选择整篇文档的引用规范，也可以使用自定义样式。', save: '应用引用样式', saved: '引用样式已应用' },
  marker: { title: '角标格式', intro: '设置正文引用编号的字体和字形。', save: '保存角标格式', saved: '角标格式已保存' },
  heading: { title: '“参考文献”格式', intro: '仅设置文末标题“参考文献”本身，不影响下面的文献条目。', save: '保存参考文献格式', saved: '参考文献格式已保存' },
  entry: { title: '参考文献内容格式', intro: '设置标题下面每条参考文献正文的字体与段落。', save: '保存内容格式', saved: '参考文献内容格式已保存' },
};

export function FormatPanels({ inWord, notify, onChanged, version }: { inWord: boolean; notify: Notify; onChanged: () => void; version: number }) {
  const [styles, setStyles] = useState<StyleEntry[] | null>(null);
  const [store, setStore] = useState(() => loadStore());
  const [open, setOpen] = useState<Tile | null>(null);
  const [format, setFormat] = useState<BibliographyFormat>(store.bibliographyFormat);
  const [choice, setChoice] = useState('');
  const [template, setTemplate] = useState('');
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  useEffect(() => {
    citeApi.styles().then(setStyles, () => setStyles([]));
  }, []);
  useEffect(() => setStore(loadStore()), [version]);
  useEffect(() => {
    // The style picked in the list is prepared while the user looks, so that applying it only writes.
    if (!inWord || open !== 'style' || choice === '' || choice === customChoice) return;
    return whenIdle(() => void warmEngine(choice).catch(() => undefined));
  }, [inWord, open, choice]);
  const f = store.bibliographyFormat;
  const styleTitle = f.customTemplate !== '' ? '自定义样式' : (styles?.find((s) => s.id === store.styleId)?.title ?? '选择引用规范');
  const summaries: Record<Tile, string> = {
    style: styleTitle,
    marker: [f.citationFontFamily || '跟随正文', f.citationFontSize > 0 ? `${f.citationFontSize} 磅` : '跟随字号', f.citationSuperscript ? '上标' : '基线'].join(' · '),
    heading: [f.headingLanguage === 'en' ? 'English' : '中文', f.headingLanguage === 'en' ? f.headingWesternFontFamily : f.headingFontFamily, `${f.headingFontSize} 磅`].join(' · '),
    entry: `${f.chineseFontFamily} / ${f.westernFontFamily} · ${f.fontSize} 磅`,
  };
  const toggle = (tile: Tile) => {
    const current = loadStore();
    setStore(current);
    setFormat(current.bibliographyFormat);
    setChoice(current.bibliographyFormat.customTemplate !== '' ? customChoice : current.styleId);
    setTemplate(current.bibliographyFormat.customTemplate);
    setSaved(false);
    setOpen(open === tile ? null : tile);
  };
  const save = async (tile: Tile) => {
    if (!inWord) return notify(notInWord, tile === 'style' ? '引用样式需保存到当前 Word 文档。' : '格式设置需保存到当前 Word 文档。', 'error');
    setBusy(true);
    try {
      if (tile === 'style') {
        const custom = choice === customChoice;
        const changed = await applyStyle(custom ? store.styleId : choice, custom ? template.trim() || defaultTemplate : '');
        if (!changed) return;
      } else {
        setFormat(await saveFormat(format, tile));
      }
      setStore(loadStore());
      setSaved(true);
      notify(tileTexts[tile].saved, undefined, 'success');
      onChanged();
    } catch (failure) {
      notify(tile === 'style' ? '应用引用样式失败' : '保存格式失败', failure instanceof Error ? failure.message : undefined, 'error');
    } finally {
      setBusy(false);
    }
  };
  const edit: Edit = { format, set: (key, value) => setFormat((current) => ({ ...current, [key]: value })) };
  return (
    <section className="formats">
      <h2>引用格式设置</h2>
      <p className="muted small">点击卡片分别设置正文引用与文末参考文献</p>
      {(Object.keys(tileTexts) as Tile[]).map((tile) => (
        <div key={tile} className={`tile${open === tile ? ' open' : ''}`}>
          <button type="button" className="tile-head" aria-expanded={open === tile} onClick={() => toggle(tile)}>
            <strong>{tileTexts[tile].title}</strong> <span className="muted small">{summaries[tile]}</span>
          </button>
          {open === tile && (
            <div className="panel">
              <p className="muted small">{tileTexts[tile].intro}</p>
              {tile === 'style' && <StylePanel styles={styles} choice={choice} setChoice={setChoice} template={template} setTemplate={setTemplate} notify={notify} />}
              {tile === 'marker' && <MarkerPanel edit={edit} />}
              {tile === 'heading' && <HeadingPanel edit={edit} />}
              {tile === 'entry' && <EntryPanel edit={edit} />}
              {saved && <p className="ok">已保存并应用</p>}
              <div className="panel-actions">
                <button type="button" className="primary" disabled={busy} onClick={() => void save(tile)}>
                  {tile === 'style' && busy ? '应用中…' : tileTexts[tile].save}
                </button>
                <button type="button" onClick={() => setOpen(null)}>
                  取消修改
                </button>
              </div>
            </div>
          )}
        </div>
      ))}
    </section>
  );
}
