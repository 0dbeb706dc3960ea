import { useMemo } from 'react';
import { encodeQrCode, qrSize } from './qrCode';

const quietZone = 4;

/** The link as a QR code drawn on the device: 61 × 61 units, white ground, dark modules "#111827". */
export function QrCodeImage({ text }: { text: string }) {
  const drawn = useMemo((): { path: string } | { error: string } => {
    try {
      const modules = encodeQrCode(text);
      let path = '';
      modules.forEach((row, y) =>
        row.forEach((dark, x) => {
          if (dark) path += `M${x + quietZone} ${y + quietZone}h1v1h-1z`;
        }),
      );
      return { path };
    } catch (error) {
      return { error: error instanceof Error && error.message !== '' ? error.message : '无法生成二维码' };
    }
  }, [text]);
  if ('error' in drawn) {
    return (
      <p className="share-qr-error" role="alert">
        {drawn.error}
      </p>
    );
  }
  const side = qrSize + 2 * quietZone;
  return (
    <svg
      className="share-qr"
      viewBox={`0 0 ${side} ${side}`}
      width={side * 4}
      height={side * 4}
      role="img"
      aria-label="分享链接二维码"
      shapeRendering="crispEdges"
    >
      <rect width={side} height={side} fill="#ffffff" />
      <path d={drawn.path} fill="#111827" />
    </svg>
  );
}
