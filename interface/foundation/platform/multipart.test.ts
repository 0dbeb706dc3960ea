import { describe, expect, it } from 'vitest';
import { encodeMultipart } from './multipart';

describe('encodeMultipart', () => {
  it('writes a body that a standard form parser reads back, files and fields in order', async () => {
    const form = new FormData();
    form.append('group', '7');
    form.append('files', new File([new Uint8Array([37, 80, 68, 70, 0, 255])], 'a "b".pdf', { type: 'application/pdf' }));
    form.append('files', new File(['plain'], '论文.pdf'));
    const { bytes, contentType } = await encodeMultipart(form, 'BOUNDARY');
    expect(contentType).toBe('multipart/form-data; boundary=BOUNDARY');

    const parsed = await new Response(bytes, { headers: { 'content-type': contentType } }).formData();
    expect(parsed.get('group')).toBe('7');
    const [first, second] = parsed.getAll('files') as File[];
    expect(first?.name).toBe('a "b".pdf');
    expect(first?.type).toBe('application/pdf');
    expect([...new Uint8Array(await first!.arrayBuffer())]).toEqual([37, 80, 68, 70, 0, 255]);
    expect(second?.name).toBe('论文.pdf');
    expect(await second!.text()).toBe('plain');
  });
});
