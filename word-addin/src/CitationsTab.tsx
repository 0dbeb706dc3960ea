// The "引用" tab: format settings and the document's citations with their actions.
import { useCallback, useEffect, useState } from 'react';
import { deleteCitation, listCitations, repairCitations, type CitationRow } from './citations';
import { FormatPanels, type Notify } from './FormatPanels';
import { selectControl } from './word';

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : undefined);

export function CitationsTab({ inWord, notify, version, onChanged }: { inWord: boolean; notify: Notify; version: number; onChanged: () => void }) {
  const [rows, setRows] = useState<CitationRow[] | null>(null);
  const [error, setError] = useState('');
  const reload = useCallback(() => {
    setError('');
    listCitations().then(setRows, (failure: unknown) => setError(messageOf(failure) || '读取文档引用失败'));
  }, []);
  useEffect(() => {
    if (inWord) reload();
  }, [inWord, reload, version]);
  if (!inWord)
    return (
      <div className="empty">
        <p>请在 Word 中使用</p>
        <p className="muted small">打开任意 Word 文档后，这里会显示引用与排版工具。</p>
      </div>
    );
  const act = async (work: () => Promise<void>) => {
    try {
      await work();
    } catch (failure) {
      notify('操作失败', messageOf(failure), 'error');
    }
    onChanged();
  };
  const remove = (row: CitationRow) =>
    act(async () => {
      await deleteCitation(row.clusterId);
      notify('已删除引用', undefined, 'success');
    });
  const repair = async () => {
    try {
      const { repaired, remaining } = await repairCitations();
      const rest = remaining > 0 ? `${remaining} 处引用来自旧版本或其他账号，无法自动识别文献，请删除后重新插入。` : undefined;
      if (repaired > 0) notify(`已修复 ${repaired} 处引用`, rest, 'success');
      else notify('没有可自动修复的引用', rest, 'info');
    } catch (failure) {
      notify('修复失败', messageOf(failure), 'error');
    }
    onChanged();
  };
  const orphans = rows?.filter((row) => row.orphan) ?? [];
  return (
    <div className="citations">
      <FormatPanels inWord={inWord} notify={notify} onChanged={onChanged} version={version} />
      <section>
        <h2>
          文档引用 {rows !== null && <span className="muted small">{`共 ${rows.length} 处`}</span>}
        </h2>
        {rows === null && error === '' && <p className="muted">正在读取文档引用…</p>}
        {error !== '' && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        {orphans.length > 0 && (
          <div className="warning" role="status">
            {`${orphans.length} 处引用缺少文献数据（常见于从其他文档复制过来的段落），不会参与编号和参考文献。`}
            {orphans.some((row) => row.repairable) && (
              <button type="button" onClick={() => void repair()}>
                修复
              </button>
            )}
          </div>
        )}
        {rows !== null && rows.length === 0 && (
          <div className="empty">
            <p>文档中还没有引用</p>
            <p className="muted small">前往“搜索文献”，选择一篇文献即可插入。</p>
          </div>
        )}
        <ul className="cite-list">
          {rows?.map((row, index) => (
            <li key={`${row.clusterId}-${index}`} className="cite-row">
              <span className="marker">{row.marker || '—'}</span>
              <span data-user-content>{row.orphan ? '（缺少文献数据，可修复或删除后重新插入）' : row.titles || '（未知文献）'}</span>
              <button type="button" onClick={() => void act(() => selectControl(row.clusterId))}>
                定位到正文
              </button>
              <button type="button" onClick={() => void remove(row)}>
                删除该引用
              </button>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
