import {
  AppWindow,
  CircleAlert,
  Columns3,
  File,
  GripVertical,
  LogOut,
  Book,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ClipboardCheck,
  Clock,
  Cloud,
  Copy,
  Database,
  Download,
  ExternalLink,
  Eye,
  FileText,
  Folder,
  FolderOpen,
  Globe,
  Highlighter,
  Inbox,
  Languages,
  Lock,
  type LucideIcon,
  Menu,
  MoreHorizontal,
  Moon,
  Package,
  Palette,
  Pencil,
  Plug,
  Plus,
  Power,
  QrCode,
  RefreshCw,
  Search,
  Settings,
  Share2,
  Shield,
  Sparkles,
  Star,
  Sun,
  Trash,
  Underline,
  Upload,
  User,
  Users,
  Wrench,
  X,
} from 'lucide-react';

/** The interface's line icons, by the names screens use. */
const icons = {
  book: Book,
  folder: Folder,
  folderOpen: FolderOpen,
  inbox: Inbox,
  fileText: FileText,
  package: Package,
  clock: Clock,
  settings: Settings,
  wrench: Wrench,
  power: Power,
  review: ClipboardCheck,
  plus: Plus,
  pencil: Pencil,
  trash: Trash,
  chevronRight: ChevronRight,
  chevronDown: ChevronDown,
  chevronLeft: ChevronLeft,
  sun: Sun,
  moon: Moon,
  palette: Palette,
  download: Download,
  upload: Upload,
  x: X,
  menu: Menu,
  sparkles: Sparkles,
  star: Star,
  search: Search,
  translate: Languages,
  highlighter: Highlighter,
  underline: Underline,
  check: Check,
  refresh: RefreshCw,
  copy: Copy,
  share: Share2,
  qrCode: QrCode,
  externalLink: ExternalLink,
  eye: Eye,
  user: User,
  users: Users,
  cloud: Cloud,
  plug: Plug,
  shield: Shield,
  lock: Lock,
  database: Database,
  globe: Globe,
  browser: AppWindow,
  more: MoreHorizontal,
  grip: GripVertical,
  columns: Columns3,
  file: File,
  alert: CircleAlert,
  logOut: LogOut,
} satisfies Record<string, LucideIcon>;

export type IconName = keyof typeof icons;
export const iconNames = Object.freeze(Object.keys(icons) as IconName[]);

export interface IconProps {
  name: IconName;
  /** Width and height in CSS pixels; 18 when not given. */
  size?: number;
  className?: string;
}

/**
 * A 24 × 24 line icon drawn in the current text colour (stroke width 1.75, round caps and joins). It is
 * decoration: hidden from assistive technology, so the control around it carries the accessible name.
 */
export function Icon({ name, size = 18, className }: IconProps) {
  const Glyph = icons[name];
  return (
    <Glyph
      size={size}
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      className={className === undefined ? 'icon' : `icon ${className}`}
    />
  );
}
