// Step 02 of the upload workbench: the field palette, the sequence (drag or arrow keys to reorder),
// the separator, the presets and the file-name preview.
import { useState } from 'react';
import { Icon } from '../../foundation/widgets';
import {
  addField,
  applyPreset,
  dropField,
  fieldOf,
  moveFieldByKey,
  type NameToken,
  type NamingRule,
  namingFields,
  namingPresets,
  previewName,
  removeField,
  separators,
} from './namingRule';

interface NamingRuleEditorProps {
  rule: NamingRule;
  disabled: boolean;
  onChange: (rule: NamingRule) => void;
}

export function NamingRuleEditor({ rule, disabled, onChange }: NamingRuleEditorProps) {
  const [dragged, setDragged] = useState<NameToken | null>(null);
  const change = (next: NamingRule) => {
    if (!disabled && next !== rule) onChange(next);
  };
  return (
    <div className="uw-rule">
      <div className="uw-palette" role="group" aria-label="命名字段">
        {namingFields.map((field) => {
          const used = rule.sequence.includes(field.token);
          return (
            <button
              key={field.token}
              type="button"
              className={`uw-field${used ? ' is-used' : ''}`}
              disabled={disabled || used}
              data-token={field.token}
              onClick={() => change(addField(rule, field.token))}
            >
              <span className="uw-field-label">{field.label}</span>
              <span className="uw-field-description">{field.description}</span>
              {used && <Icon name="check" size={14} />}
            </button>
          );
        })}
      </div>

      <div className="uw-sequence-head">
        <span>命名序列</span>
        <span className="uw-muted">拖拽排序 · 方向键也可调整</span>
      </div>
      <ol className="uw-sequence" aria-label="命名序列">
        {rule.sequence.length === 0 && <li className="uw-placeholder">点击上方模块开始组合</li>}
        {rule.sequence.map((token, index) => (
          <li
            key={token}
            className={`uw-token${dragged === token ? ' is-dragged' : ''}`}
            data-token={token}
            draggable={!disabled}
            onDragStart={(event) => {
              event.dataTransfer.effectAllowed = 'move';
              event.dataTransfer.setData('text/plain', token);
              setDragged(token);
            }}
            onDragEnd={() => setDragged(null)}
            onDragOver={(event) => {
              if (dragged !== null) event.preventDefault();
            }}
            onDrop={(event) => {
              event.preventDefault();
              if (dragged !== null) change(dropField(rule, dragged, token));
              setDragged(null);
            }}
          >
            <button
              type="button"
              className="uw-grip"
              aria-label={fieldOf(token).label}
              disabled={disabled}
              onKeyDown={(event) => {
                const next = moveFieldByKey(rule, index, event.key);
                if (next === rule) return;
                event.preventDefault();
                change(next);
              }}
            >
              <Icon name="grip" size={14} />
              {fieldOf(token).label}
            </button>
            <button
              type="button"
              className="vm-icon-button"
              aria-label="删除字段"
              title="删除字段"
              disabled={disabled}
              onClick={() => change(removeField(rule, token))}
            >
              <Icon name="x" size={12} />
            </button>
          </li>
        ))}
      </ol>

      <div className="uw-row">
        <span className="uw-row-label">分隔符</span>
        <div className="uw-choices" role="radiogroup" aria-label="分隔符">
          {separators.map((separator) => (
            <button
              key={separator.label}
              type="button"
              role="radio"
              aria-checked={rule.separator === separator.value}
              className={rule.separator === separator.value ? 'uw-choice is-active' : 'uw-choice'}
              disabled={disabled}
              onClick={() => change({ ...rule, separator: separator.value })}
            >
              {separator.label} <span className="uw-muted" data-no-localize="">{separator.example}</span>
            </button>
          ))}
        </div>
      </div>

      <div className="uw-row">
        <span className="uw-row-label">预设模板</span>
        <div className="uw-choices">
          {namingPresets.map((preset) => (
            <button
              key={preset.label}
              type="button"
              className="uw-choice"
              disabled={disabled}
              onClick={() => change(applyPreset(preset))}
            >
              {preset.label}
            </button>
          ))}
        </div>
      </div>

      <div className="uw-preview">
        <span className="uw-row-label">文件名预览</span>
        <output className="uw-preview-name">{previewName(rule)}</output>
      </div>
    </div>
  );
}
