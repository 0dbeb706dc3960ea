// The feed of an empty conversation: the welcome, then the starter questions (or why chat is closed).
import type { PaperChatConfig } from './chatTypes';

export const starters = [
  { label: '抓住核心发现', detail: '发现了什么，证据在哪里', question: '这篇论文最重要的科学发现是什么？请结合原文证据解释。' },
  { label: '理解研究方法', detail: '为什么这样设计实验', question: '作者为什么采用这些研究方法？关键对照和假设是什么？' },
  { label: '读懂关键结果', detail: '连接数据、分析与结论', question: '哪些关键结果支持论文的主要结论？请逐一说明证据及其位置。' },
  { label: '审视研究局限', detail: '结论适用到哪里', question: '这项研究有哪些局限？请区分作者明确指出的局限和基于文中证据的推断。' },
] as const;

export interface ChatWelcomeProps {
  config: PaperChatConfig | null;
  onStarter: (question: string) => void;
}

export function ChatWelcome({ config, onStarter }: ChatWelcomeProps) {
  const closed = config !== null && !(config.enabled && config.available);
  return (
    <section className="chat-welcome">
      <p className="chat-eyebrow">与知识更近一步</p>
      <h3>
        <span>从一个问题，</span>
        <br />
        <span>读懂这篇论文</span>
      </h3>
      <p>
        <span>追问方法、推敲结果、理解科学含义。</span>
        <br />
        <span>回答附原文依据，点击即可回到论文。</span>
      </p>
      {closed ? (
        <div className="chat-closed" role="note">
          <strong>论文问答暂未开放</strong>
          <p>{config.reason.trim() || '管理员配置完成后即可使用。'}</p>
        </div>
      ) : (
        <ul className="chat-starters">
          {starters.map((starter) => (
            <li key={starter.label}>
              <button type="button" className="chat-starter" onClick={() => onStarter(starter.question)}>
                <strong>{starter.label}</strong>
                <small>{starter.detail}</small>
              </button>
            </li>
          ))}
        </ul>
      )}
      <p className="chat-hint">也可以在左侧划选一段原文，点击「问这段」。</p>
    </section>
  );
}

export function ChatSuggestions({ suggestions, onPick }: { suggestions: string[]; onPick: (question: string) => void }) {
  if (suggestions.length === 0) return null;
  return (
    <section className="chat-suggestions">
      <p>还可以继续追问</p>
      {suggestions.slice(0, 3).map((suggestion) => (
        <button key={suggestion} type="button" className="chat-suggestion" data-no-localize="" onClick={() => onPick(suggestion)}>
          {suggestion}
        </button>
      ))}
    </section>
  );
}
