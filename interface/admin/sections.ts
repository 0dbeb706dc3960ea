// The sections of the administration console, in the order of its navigation. Only the overview is
// part of this release; the others have their place in the console and say so.

import type { IconName } from '../foundation/widgets/Icon';

export interface AdminSection {
  /** Path below "/admin". */
  path: string;
  label: string;
  /** What the section is for, one line. */
  summary: string;
  icon: IconName;
}

export const adminSections: readonly AdminSection[] = Object.freeze([
  { path: 'users', label: '用户管理', summary: '查找用户，调整角色与账号状态。', icon: 'users' },
  { path: 'membership', label: '会员与权益', summary: '会员方案、额度与用户权益。', icon: 'star' },
  { path: 'credits', label: 'AI 点数', summary: 'AI 点数的套餐、发放与流水。', icon: 'sparkles' },
  { path: 'payments', label: '订单与支付', summary: '订单、支付与退款记录。', icon: 'package' },
  { path: 'ai-usage', label: 'AI 任务与记录', summary: 'AI 任务的运行状态与调用记录。', icon: 'clock' },
  { path: 'warnings', label: '运行告警', summary: '运行中出现的警告与错误。', icon: 'shield' },
  { path: 'monitor', label: '服务器监控', summary: '服务器负载、磁盘与服务健康状态。', icon: 'database' },
  { path: 'balance', label: '服务商余额', summary: 'AI 模型服务商的账户余额与消耗。', icon: 'cloud' },
  { path: 'releases', label: '桌面客户端版本', summary: '发布桌面客户端的新版本与更新说明。', icon: 'download' },
  { path: 'word-addin', label: 'Word 插件版本', summary: 'Word 插件的版本与发布。', icon: 'fileText' },
  { path: 'reports', label: '举报处理', summary: '处理对 AI 内容与分享链接的举报。', icon: 'eye' },
  { path: 'settings', label: '系统设置', summary: '模型、邮件发送（SMTP）等系统配置。', icon: 'settings' },
]);
